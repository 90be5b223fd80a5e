// A stand-in for the network between the program and the services: a TCP relay on the port the
// program talks to, in front of the stand-ins on a port of their own. `cut()` makes the network go
// as a pulled cable does (connections are taken, nothing passes, nothing is refused or reset);
// `restore()` brings it back and passes on what was held, in order.
import { createServer, connect } from 'node:net';

export async function startNetworkGate({ port, targetPort }) {
  let open = true;
  let held = '';
  const links = new Set();

  const server = createServer((client) => {
    const upstream = connect(targetPort, '127.0.0.1');
    const link = { client, upstream, queue: [] };
    links.add(link);
    const pass = (from, to) => from.on('data', (data) => {
      if (open) to.write(data);
      else {
        held = (held + data.toString('latin1')).slice(-65536);
        link.queue.push([to, data]);
      }
    });
    pass(client, upstream);
    pass(upstream, client);
    const end = () => {
      links.delete(link);
      client.destroy();
      upstream.destroy();
    };
    for (const socket of [client, upstream]) {
      socket.on('error', end);
      socket.on('close', end);
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });

  return {
    // The last 64 KiB that tried to cross while the network was gone, as Latin-1 text.
    get held() { return held; },
    // The open connections with bytes held.
    get holding() { return [...links].filter((link) => link.queue.length > 0).length; },
    cut() { open = false; },
    restore() {
      open = true;
      for (const link of links) {
        for (const [to, data] of link.queue) to.write(data);
        link.queue.length = 0;
      }
    },
    async stop() {
      for (const link of links) {
        link.client.destroy();
        link.upstream.destroy();
      }
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
