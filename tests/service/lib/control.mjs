// The control interface: plain HTTP on loopback, for the tests and for trying things by hand.
//   GET    /requests   the request log, a JSON array in arrival order
//   DELETE /requests   empties it
//   POST   /switches   adds a switch, or an array of them (see switches.mjs)
//   GET    /switches   the switches not yet used up
//   DELETE /switches   removes them all
//   GET    /fixture    the fixture as it stands (bindings included)
//   PUT    /fixture    replaces it
// Bad input is answered 400 with the reason as text.
import { createServer } from 'node:http';
import { checkFixture } from './fixture.mjs';

async function readJson(req) {
  let text = '';
  for await (const chunk of req) text += chunk;
  return JSON.parse(text);
}

export function controlServer(service, baseDir) {
  const routes = {
    'GET /requests': () => service.log.entries,
    'DELETE /requests': () => { service.log.clear(); return null; },
    'GET /switches': () => service.switches.pending,
    'POST /switches': (body) => { service.switches.add(body); return null; },
    'DELETE /switches': () => { service.switches.clear(); return null; },
    'GET /fixture': () => service.fixture,
    'PUT /fixture': (body) => { service.fixture = checkFixture(body, baseDir); return null; },
  };
  return createServer(async (req, res) => {
    const route = routes[`${req.method} ${req.url}`];
    if (!route) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end(`no control route ${req.method} ${req.url}\n`);
      return;
    }
    try {
      const body = req.method === 'POST' || req.method === 'PUT' ? await readJson(req) : undefined;
      const result = route(body);
      res.writeHead(200, { 'Content-Type': 'application/json' }).end(JSON.stringify(result));
    } catch (error) {
      res.writeHead(400, { 'Content-Type': 'text/plain' }).end(`${error.message}\n`);
    }
  });
}
