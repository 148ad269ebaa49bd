// The stand-in service: HTTPS answers from the fixture, shaped by the failure switches, with
// every request logged before it is answered.
import { createReadStream } from 'node:fs';
import { createServer } from 'node:https';
import { createServer as createTcpServer } from 'node:net';
import { answer } from './endpoints.mjs';
import { corsHeaders, preflight } from './cors.mjs';
import { RequestLog } from './request-log.mjs';
import { Switches } from './switches.mjs';


// Header names in lower case, so that a test's own headers replace ours rather than doubling them.
const lower = (headers) => Object.fromEntries(Object.entries(headers).map(([name, value]) => [name.toLowerCase(), value]));

function send(res, { status, headers = {}, body, file }, origin) {
  const length = body ? Buffer.byteLength(body) : 0;
  // A 204 carries no length at all.
  const own = status === 204 ? {} : { 'content-length': length };
  const all = { ...own, ...lower(headers), ...lower(corsHeaders(origin)) };
  res.writeHead(status, all);
  if (file) {
    createReadStream(file).on('error', () => res.destroy()).pipe(res);
  } else if (status !== 204 && Number(all['content-length']) !== length) {
    // A claimed length the body does not have: the client must see the transfer end short.
    const { socket } = res;
    res.end(body, () => socket.end());
  } else {
    res.end(body);
  }
}

// `rate` bytes a second, one at a time, for as long as the client listens.
function trickle(res, origin, rate = 1) {
  res.writeHead(200, { 'Content-Type': 'application/json', ...corsHeaders(origin) });
  res.flushHeaders();
  const timer = setInterval(() => res.write(' '), 1000 / rate);
  res.on('close', () => clearInterval(timer));
}

function switched(taken, res, origin, normal) {
  switch (taken.kind) {
    case 'status':
      return send(res, {
        status: taken.status,
        headers: { 'Content-Type': 'application/json' },
        body: taken.body ?? JSON.stringify({ detail: `stand-in status ${taken.status}` }),
      }, origin);
    case 'answer':
      return send(res, {
        status: taken.status,
        headers: { ...(taken.contentType ? { 'Content-Type': taken.contentType } : {}), ...taken.headers },
        body: taken.body ?? '',
      }, origin);
    case 'empty':
      return send(res, { status: 200, headers: { 'Content-Type': 'application/json' } }, origin);
    case 'null':
      return send(res, { status: 200, headers: { 'Content-Type': 'application/json' }, body: 'null' }, origin);
    case 'drop':
      return res.socket.destroy();
    case 'slow': {
      const timer = setTimeout(() => send(res, normal(), origin), taken.ms);
      res.on('close', () => clearTimeout(timer));
      return undefined;
    }
    case 'trickle':
      return trickle(res, origin, taken.rate);
    case 'hang':
      return undefined;
    default:
      throw new Error(`unknown switch ${taken.kind}`);
  }
}

export class ServiceStandIn {
  constructor({ fixture, cert, key, logFile }) {
    this.fixture = fixture;
    this.switches = new Switches();
    this.log = new RequestLog(logFile);
    this.https = createServer({ cert, key }, (req, res) => this.#handle(req, res));
    // Connections are accepted here first, so that one can be held before its handshake.
    this.held = new Set();
    this.connections = 0;
    this.server = createTcpServer((socket) => this.#accept(socket));
  }

  #accept(socket) {
    this.connections += 1;
    // Told in the log, so a test can tell a client's own resend on a new connection.
    socket.veltorConnection = this.connections;
    const taken = this.switches.takeConnection();
    if (!taken) {
      this.https.emit('connection', socket);
      return;
    }
    this.log.add({ connection: this.connections, method: null, path: null, headers: {}, taken: taken.kind });
    this.held.add(socket);
    socket.on('close', () => this.held.delete(socket));
    socket.on('error', () => {});
  }

  #handle(req, res) {
    const path = req.url.split('?')[0];
    const { origin } = req.headers;
    const taken = this.switches.take(req.method, path);
    this.log.add({
      // The TLS socket wraps the accepted one.
      connection: req.socket._parent?.veltorConnection,
      method: req.method,
      path,
      headers: req.headers,
      taken: taken?.kind ?? null,
    });
    // The request has no body worth reading; drain it so the connection can be reused.
    req.resume();
    if (taken) return switched(taken, res, origin, () => this.#normal(req, path));
    if (req.method === 'OPTIONS') return send(res, preflight(origin), origin);
    return send(res, this.#normal(req, path), origin);
  }

  #normal(req, path) {
    return answer(this.fixture, req.method, path, req.headers);
  }

  listen(port, host) {
    return new Promise((resolve, reject) => {
      this.server.once('error', reject);
      this.server.listen(port, host, () => resolve(this.server.address().port));
    });
  }

  close() {
    for (const socket of this.held) socket.destroy();
    this.https.closeAllConnections();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}
