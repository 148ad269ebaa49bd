// The stand-in service: HTTPS answers from the fixture, shaped by the failure switches, with
// every request logged before it is answered.
import { createServer } from 'node:https';
import { answer } from './endpoints.mjs';
import { corsHeaders, preflight } from './cors.mjs';
import { RequestLog } from './request-log.mjs';
import { Switches } from './switches.mjs';

const TRICKLE_PERIOD_MS = 1000;

function send(res, { status, headers = {}, body }, origin) {
  res.writeHead(status, { ...headers, ...corsHeaders(origin), 'Content-Length': body ? Buffer.byteLength(body) : 0 });
  res.end(body);
}

// One byte a second for as long as the client listens.
function trickle(res, origin) {
  res.writeHead(200, { 'Content-Type': 'application/json', ...corsHeaders(origin) });
  res.flushHeaders();
  const timer = setInterval(() => res.write(' '), TRICKLE_PERIOD_MS);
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
        headers: taken.contentType ? { 'Content-Type': taken.contentType } : {},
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
      return trickle(res, origin);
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
    this.server = createServer({ cert, key }, (req, res) => this.#handle(req, res));
  }

  #handle(req, res) {
    const path = req.url.split('?')[0];
    const { origin } = req.headers;
    const taken = this.switches.take(req.method, path);
    this.log.add({ method: req.method, path, headers: req.headers, taken: taken?.kind ?? null });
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
    this.server.closeAllConnections();
    return new Promise((resolve) => this.server.close(() => resolve()));
  }
}
