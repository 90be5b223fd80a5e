// The local stand-ins of the hosted services, on the port the development build talks to, and the
// sign-in they offer, taken the way the browser would take it.
import assert from 'node:assert/strict';
import { fileURLToPath } from 'node:url';
import { waitFor } from './wait.js';

// The development front end talks to the stand-ins on this port (./dev builds it so).
export const SERVICES = `http://127.0.0.1:${process.env.DEV_SERVICES_PORT ?? 54321}`;
export const ANON_KEY = 'dev-anon-key';
const servicesScript = fileURLToPath(new URL('../../../tools/dev-services/server.js', import.meta.url));

// With `dataFile` the stand-ins keep their state there, and a later start with the same file and
// `secret` (the signing secret of their tokens) takes it up again. With `port` they listen there
// instead, behind something else on the program's port.
export async function startServices(session, { dataFile, secret, port = new URL(SERVICES).port } = {}) {
  const data = dataFile ? ['--data', dataFile] : [];
  const env = secret ? { DEV_SERVICES_JWT_SECRET: secret } : {};
  const services = session.spawn(process.execPath, [servicesScript, '--port', String(port), ...data], { env });
  await waitFor(() => {
    if (!services.running) throw new Error(`the stand-ins did not start (is port ${port} taken?): ${services.stderr}`);
    return services.stdout.includes('listening');
  }, { what: 'the stand-ins to listen' });
  return services;
}

// What the stand-in's "Continue" sends the browser to: the callback link with the session's tokens.
export async function continueSignIn(authorizeUrl = `${SERVICES}/auth/v1/authorize?provider=notion&redirect_to=${encodeURIComponent('jotspark://notion.login-callback')}`, email = 'dev@jotspark.test') {
  const url = new URL(authorizeUrl);
  const form = new URLSearchParams({
    provider: url.searchParams.get('provider'),
    redirect_to: url.searchParams.get('redirect_to'),
    email,
    action: 'continue',
  });
  const response = await fetch(new URL('/auth/v1/authorize', url), { method: 'POST', body: form, redirect: 'manual' });
  assert.equal(response.status, 303);
  return response.headers.get('location');
}
