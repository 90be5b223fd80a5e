import assert from "node:assert/strict";
import { request } from "node:https";
import { after, before, describe, it } from "node:test";
import { startUpdateServer } from "../src/update-server.js";
import { compareVersions } from "../src/semver.js";

// `trusted` false: with the system's store only.
function get(server, path, trusted = true) {
  const ca = trusted ? server.caCertificate : undefined;
  return new Promise((resolve, reject) => {
    const req = request(`${server.url}${path}`, { ca, agent: false }, (res) => {
      const chunks = [];
      res.on("data", (chunk) => chunks.push(chunk));
      res.on("end", () => resolve({ status: res.statusCode, body: Buffer.concat(chunks) }));
    });
    req.on("error", reject);
    req.end();
  });
}

const query = (version, platform = "target=linux&arch=x86_64") => `/updates?${platform}&currentVersion=${version}`;

describe("update server", () => {
  let server;
  before(async () => {
    server = await startUpdateServer({ port: 0 });
  });
  after(() => server.close());

  it("is trusted through its CA only", async () => {
    await assert.rejects(get(server, query("0.11.2"), false), /unable to verify/);
    assert.equal((await get(server, query("0.11.2"))).status, 204);
  });

  it("offers a newer release for the asking platform and serves its package", async () => {
    const pkg = Buffer.from("package bytes");
    server.publish({
      version: "0.12.0",
      pub_date: "2026-03-01T10:00:00Z",
      platforms: { "linux-x86_64": { package: pkg, signature: "untrusted comment: x\nsig\n" } },
    });
    const cases = [
      { current: "0.11.2", status: 200 },
      { current: "0.12.0", status: 204 },
      { current: "0.12.1", status: 204 },
      { current: "0.12.0-rc.1", status: 200 },
      { current: "0.11.2", platform: "target=darwin&arch=aarch64", status: 204 },
    ];
    for (const { current, platform, status } of cases) {
      assert.equal((await get(server, query(current, platform))).status, status, `${current} ${platform ?? ""}`);
    }
    const manifest = JSON.parse((await get(server, query("0.11.2"))).body);
    assert.equal(manifest.version, "0.12.0");
    const entry = manifest.platforms["linux-x86_64"];
    assert.equal(Buffer.from(entry.signature, "base64").toString(), "untrusted comment: x\nsig\n");
    const download = await get(server, new URL(entry.url).pathname);
    assert.equal(download.status, 200);
    assert.deepEqual(download.body, pkg);
    server.withdraw();
    assert.equal((await get(server, query("0.11.2"))).status, 204);
  });

  it("records what it answered, and holds update checks until they are let go", async () => {
    server.requests.length = 0;
    const letGo = server.holdChecks();
    let answered = false;
    const held = get(server, query("0.11.2")).then((answer) => { answered = true; return answer; });
    assert.equal((await get(server, "/packages/0.12.0/linux-x86_64.tar.gz")).status, 404, "packages are not held");
    assert.equal(answered, false);
    letGo();
    assert.equal((await held).status, 204);
    assert.deepEqual(server.requests.map(({ path, status }) => [path, status]).sort(),
      [["/packages/0.12.0/linux-x86_64.tar.gz", 404], ["/updates", 204]]);
  });
});

describe("version order", () => {
  it("orders by semantic versioning", () => {
    const cases = [
      ["0.12.0", "0.11.2", 1], ["0.11.2", "0.11.2", 0], ["v0.11.2", "0.11.2", 0], ["0.11.10", "0.11.9", 1],
      ["1.0.0-rc.1", "1.0.0", -1], ["1.0.0-rc.10", "1.0.0-rc.9", 1], ["1.0.0-alpha", "1.0.0-1", 1],
      ["1.0.0+b", "1.0.0", 0], ["1.0", "1.0.0", undefined],
    ];
    for (const [a, b, sign] of cases) {
      const order = compareVersions(a, b);
      assert.equal(order === undefined ? undefined : Math.sign(order), sign, `${a} vs ${b}`);
    }
  });
});
