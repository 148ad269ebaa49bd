// Failure switches: each takes over the answers of the next `count` requests it matches.
//   { kind: "status", status: 503 }                         that status, a small JSON body
//   { kind: "answer", status: 200, contentType: "text/html", body: "<p>", headers: {} }
//                        exactly this; `headers` may even claim a Content-Length the body
//                        does not have
//   { kind: "empty" }    200, application/json, no body
//   { kind: "null" }     200, application/json, body "null"
//   { kind: "drop" }     the connection is closed without an answer
//   { kind: "slow", ms: 2000 }   the normal answer, that much later
//   { kind: "trickle", rate: 2 }  200 and then `rate` bytes a second (1 when absent), for ever
//   { kind: "hang" }     the request is read and never answered
//   { kind: "no-handshake" }   a new connection is accepted and never answered, not even by
//                        the TLS handshake; taken by connections, not by requests
// Common fields: `path` (the request path begins with it; any path when absent), `method`
// (any but OPTIONS when absent, so a preflight is never taken by a switch meant for the
// request behind it), `count` (1 when absent; "always" keeps it until cleared).
const KINDS = ['status', 'answer', 'empty', 'null', 'drop', 'slow', 'trickle', 'hang', 'no-handshake'];
const CONNECTION_KIND = 'no-handshake';

export function checkSwitch(value) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) {
    throw new Error('switch: must be an object');
  }
  if (!KINDS.includes(value.kind)) throw new Error(`switch: "kind" must be one of ${KINDS.join(', ')}`);
  const count = value.count ?? 1;
  if (count !== 'always' && !(Number.isInteger(count) && count > 0)) {
    throw new Error('switch: "count" must be a positive integer or "always"');
  }
  if ((value.kind === 'status' || value.kind === 'answer') && !Number.isInteger(value.status)) {
    throw new Error(`switch: "${value.kind}" needs an integer "status"`);
  }
  if (value.kind === 'slow' && !(Number.isFinite(value.ms) && value.ms >= 0)) {
    throw new Error('switch: "slow" needs "ms"');
  }
  if (value.kind === 'trickle' && value.rate !== undefined && !(Number.isFinite(value.rate) && value.rate > 0)) {
    throw new Error('switch: "trickle" needs a positive "rate"');
  }
  if (value.headers !== undefined && (value.headers === null || typeof value.headers !== 'object')) {
    throw new Error('switch: "headers" must be an object');
  }
  if (value.path !== undefined && typeof value.path !== 'string') throw new Error('switch: "path" must be text');
  if (value.method !== undefined && typeof value.method !== 'string') throw new Error('switch: "method" must be text');
  return { ...value, count };
}

export class Switches {
  #list = [];

  add(value) {
    const list = Array.isArray(value) ? value : [value];
    const checked = list.map(checkSwitch);
    this.#list.push(...checked);
  }

  clear() {
    this.#list = [];
  }

  get pending() {
    return this.#list.map((item) => ({ ...item }));
  }

  // The first switch that matches this request, used up by one; null when none does.
  take(method, path) {
    return this.#use((item) => item.kind !== CONNECTION_KIND
      && (item.method ? item.method.toUpperCase() === method : method !== 'OPTIONS')
      && path.startsWith(item.path ?? ''));
  }

  // The same for a new connection, before its handshake.
  takeConnection() {
    return this.#use((item) => item.kind === CONNECTION_KIND);
  }

  #use(matches) {
    const index = this.#list.findIndex(matches);
    if (index < 0) return null;
    const item = this.#list[index];
    if (item.count !== 'always') {
      item.count -= 1;
      if (item.count === 0) this.#list.splice(index, 1);
    }
    return item;
  }
}
