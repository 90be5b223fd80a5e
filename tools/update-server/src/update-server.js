// The update server over HTTPS on loopback: the update check (GET /updates?target&arch&currentVersion),
// answered 204 or with a manifest of the published release, and the packages it names.
import { createServer } from "node:https";
import { makeCertificates } from "./certificate.js";
import { compareVersions } from "./semver.js";

const HOST = "127.0.0.1";

/**
 * Starts the server. Options: port (0 picks a free one).
 * Resolves to {url, caCertificate, requests, publish(release), withdraw(), holdChecks(), close()}.
 * Each of `requests` records {method, path, search, headers} and, once answered, the `status`.
 * `holdChecks()` keeps update checks unanswered until the function it returns is called (or the
 * server closes), so that a test decides when the program under test learns of a release.
 *
 * A release: {version, notes?, pub_date?, platforms: {"<target>-<arch>": {package: Buffer, signature: text}}};
 * `signature` is the minisign signature file's text. `manifest` in a release replaces the manifest the server
 * would build (for answers a real server should never give).
 */
export async function startUpdateServer({ port = 0 } = {}) {
  const { caCertificate, certificate, key } = makeCertificates();
  let release;
  let checksHeld;
  const requests = [];
  const sockets = new Set();

  function manifestOf(current, origin) {
    if (release.manifest) return release.manifest;
    const platforms = {};
    for (const [platform, { signature }] of Object.entries(release.platforms)) {
      platforms[platform] = {
        url: `${origin}/packages/${encodeURIComponent(release.version)}/${platform}.tar.gz`,
        signature: Buffer.from(signature, "utf8").toString("base64"),
      };
    }
    return { version: release.version, notes: release.notes ?? "", pub_date: release.pub_date, platforms };
  }

  async function handle(req, res, origin) {
    const url = new URL(req.url, origin);
    const record = { method: req.method, path: url.pathname, search: url.search, headers: req.headers };
    requests.push(record);
    res.on("finish", () => { record.status = res.statusCode; });
    if (req.method !== "GET") return answer(res, 405, "text/plain", "only GET");
    if (url.pathname === "/updates") {
      if (checksHeld) await checksHeld.promise;
      const target = url.searchParams.get("target"), arch = url.searchParams.get("arch");
      const current = url.searchParams.get("currentVersion") ?? "";
      if (!release) return answer(res, 204);
      const offered = release.platforms?.[`${target}-${arch}`];
      const order = compareVersions(release.version, current);
      if (!release.manifest && (!offered || order === undefined || order <= 0)) return answer(res, 204);
      return answer(res, 200, "application/json", JSON.stringify(manifestOf(current, origin)));
    }
    const packageMatch = /^\/packages\/([^/]+)\/([^/]+)\.tar\.gz$/.exec(url.pathname);
    if (packageMatch && release && decodeURIComponent(packageMatch[1]) === release.version) {
      const offered = release.platforms?.[packageMatch[2]];
      if (offered) return answer(res, 200, "application/octet-stream", offered.package);
    }
    return answer(res, 404, "text/plain", `nothing is served at ${url.pathname}`);
  }

  function answer(res, status, type, body) {
    if (type) res.setHeader("Content-Type", type);
    res.writeHead(status);
    res.end(body);
  }

  const server = createServer({ cert: certificate, key });
  server.on("connection", (socket) => {
    sockets.add(socket);
    socket.on("close", () => sockets.delete(socket));
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, HOST, resolve);
  });
  const url = `https://${HOST}:${server.address().port}`;
  server.on("request", (req, res) => void handle(req, res, url));

  function releaseChecks() {
    checksHeld?.resolve();
    checksHeld = undefined;
  }

  return {
    url,
    caCertificate,
    requests,
    publish(next) {
      release = next;
    },
    withdraw() {
      release = undefined;
    },
    holdChecks() {
      if (!checksHeld) {
        let resolve;
        const promise = new Promise((done) => { resolve = done; });
        checksHeld = { promise, resolve };
      }
      return releaseChecks;
    },
    async close() {
      releaseChecks();
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
