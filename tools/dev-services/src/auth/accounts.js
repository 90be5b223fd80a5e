// Users, sessions and the tokens that prove them: access tokens (signed JWTs), rotating refresh
// tokens and the Notion token handed out as the sign-in's provider token.
import { randomBytes, randomUUID } from "node:crypto";
import { signJwt, verifyJwt } from "../jwt.js";

// A refresh token used again this soon after its rotation still answers: several windows
// may refresh the same session at once.
const REFRESH_REUSE_SECONDS = 10;

function opaqueToken(prefix, bytes) {
  return `${prefix}${randomBytes(bytes).toString("base64url")}`;
}

function nowSeconds() {
  return Math.floor(Date.now() / 1000);
}

function newUser(email) {
  const id = randomUUID();
  const at = new Date().toISOString();
  const name = email.split("@")[0];
  const identityData = { email, email_verified: true, full_name: name, name, provider_id: id, sub: id };
  return {
    id,
    aud: "authenticated",
    role: "authenticated",
    email,
    email_confirmed_at: at,
    phone: "",
    confirmed_at: at,
    last_sign_in_at: at,
    app_metadata: { provider: "notion", providers: ["notion"] },
    user_metadata: identityData,
    identities: [
      {
        identity_id: randomUUID(),
        id,
        user_id: id,
        identity_data: identityData,
        provider: "notion",
        last_sign_in_at: at,
        created_at: at,
        updated_at: at,
        email,
      },
    ],
    created_at: at,
    updated_at: at,
    is_anonymous: false,
  };
}

export function createAccounts({ state, save, secret, issuer, accessTokenTtlSeconds, onUserCreated }) {
  function findUser(id) {
    return state.users.find((user) => user.id === id);
  }

  function findOrCreateUser(email) {
    let user = state.users.find((candidate) => candidate.email === email);
    if (!user) {
      user = newUser(email);
      state.users.push(user);
      onUserCreated(user);
    }
    user.last_sign_in_at = new Date().toISOString();
    return user;
  }

  function accessToken(user, session) {
    const iat = nowSeconds();
    const exp = iat + accessTokenTtlSeconds;
    const token = signJwt(
      {
        iss: issuer,
        sub: user.id,
        aud: "authenticated",
        exp,
        iat,
        email: user.email,
        phone: "",
        app_metadata: user.app_metadata,
        user_metadata: user.user_metadata,
        role: "authenticated",
        aal: "aal1",
        amr: [{ method: "oauth", timestamp: session.created_at }],
        session_id: session.id,
        is_anonymous: false,
      },
      secret,
    );
    return { token, exp };
  }

  function newRefreshToken(session, parent = null) {
    const record = { token: opaqueToken("", 24), session_id: session.id, used_at: null, parent };
    state.refreshTokens.push(record);
    return record;
  }

  /** The session record the auth endpoints answer with. */
  function sessionBody(user, session, refreshToken) {
    const { token, exp } = accessToken(user, session);
    return {
      access_token: token,
      token_type: "bearer",
      expires_in: accessTokenTtlSeconds,
      expires_at: exp,
      refresh_token: refreshToken.token,
      user,
    };
  }

  /** Signs a user in (creating the account on first sight) and gives the callback's fields. */
  function signIn(email) {
    const user = findOrCreateUser(email);
    const session = { id: randomUUID(), user_id: user.id, created_at: nowSeconds() };
    state.sessions.push(session);
    const refreshToken = newRefreshToken(session);
    const notionToken = { token: opaqueToken("ntn_", 32), user_id: user.id, created_at: new Date().toISOString() };
    state.notionTokens.push(notionToken);
    save();
    return {
      ...sessionBody(user, session, refreshToken),
      provider_token: notionToken.token,
      provider_refresh_token: opaqueToken("ntnr_", 24),
    };
  }

  /** Returns {session body} or {error: "not_found" | "already_used"}. */
  function refresh(token) {
    const record = state.refreshTokens.find((candidate) => candidate.token === token);
    const session = record && state.sessions.find((candidate) => candidate.id === record.session_id);
    const user = session && findUser(session.user_id);
    if (!user) return { error: "not_found" };
    if (record.used_at !== null) {
      const active = state.refreshTokens.findLast((candidate) => candidate.session_id === session.id);
      // The parent of the active token comes back when a client could not keep the answer to its
      // refresh: it gets the active token again, however late.
      const isActiveParent = active.parent === record.token;
      if (!isActiveParent && nowSeconds() - record.used_at > REFRESH_REUSE_SECONDS) return { error: "already_used" };
      return { body: sessionBody(user, session, active) };
    }
    record.used_at = nowSeconds();
    const next = newRefreshToken(session, record.token);
    save();
    return { body: sessionBody(user, session, next) };
  }

  /**
   * Checks an access token. Returns {user, session} or {error} with error one of
   * "malformed", "signature", "expired" (the token itself), "session_gone", "user_gone".
   */
  function verifyAccess(token) {
    const { payload, error } = verifyJwt(token, secret);
    if (error) return { error };
    const user = findUser(payload.sub);
    if (!user) return { error: "user_gone", claims: payload };
    const session = state.sessions.find((candidate) => candidate.id === payload.session_id);
    if (!session) return { error: "session_gone", claims: payload };
    return { user, session, claims: payload };
  }

  /** Ends sessions for sign-out: "global" all of the user's, "local" this one, "others" the rest. */
  function endSessions(user, session, scope) {
    const ends = (candidate) =>
      candidate.user_id === user.id &&
      (scope === "global" || (scope === "local" ? candidate.id === session.id : candidate.id !== session.id));
    const ended = new Set(state.sessions.filter(ends).map((candidate) => candidate.id));
    state.sessions = state.sessions.filter((candidate) => !ended.has(candidate.id));
    state.refreshTokens = state.refreshTokens.filter((record) => !ended.has(record.session_id));
    save();
  }

  function notionTokenOwner(token) {
    return state.notionTokens.find((record) => record.token === token)?.user_id;
  }

  return { signIn, refresh, verifyAccess, endSessions, notionTokenOwner };
}
