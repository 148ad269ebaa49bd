#!/usr/bin/env node
// The service's stand-in, for tests and for trying the program; never shipped.
//   node server.mjs --fixture FILE --cert PEM --key PEM [--host 127.0.0.1] [--port 443]
//                   [--control-port 0] [--log requests.jsonl]
// Once both servers listen it prints one JSON line, {"port":…,"control":…}, and runs until it
// gets SIGTERM or SIGINT.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { parseArgs } from 'node:util';
import { controlServer } from './lib/control.mjs';
import { loadFixture } from './lib/fixture.mjs';
import { ServiceStandIn } from './lib/service.mjs';

function fail(message) {
  process.stderr.write(`service stand-in: ${message}\n`);
  process.exit(2);
}

let options;
try {
  ({ values: options } = parseArgs({
    options: {
      fixture: { type: 'string' },
      cert: { type: 'string' },
      key: { type: 'string' },
      host: { type: 'string', default: '127.0.0.1' },
      port: { type: 'string', default: '443' },
      'control-port': { type: 'string', default: '0' },
      log: { type: 'string' },
    },
  }));
} catch (error) {
  fail(error.message);
}
for (const name of ['fixture', 'cert', 'key']) if (!options[name]) fail(`--${name} is needed`);

let service;
try {
  service = new ServiceStandIn({
    fixture: loadFixture(options.fixture),
    cert: readFileSync(options.cert),
    key: readFileSync(options.key),
    logFile: options.log,
  });
} catch (error) {
  fail(error.message);
}
const control = controlServer(service, dirname(resolve(options.fixture)));

try {
  const port = await service.listen(Number(options.port), options.host);
  await new Promise((done, reject) => {
    control.once('error', reject);
    control.listen(Number(options['control-port']), '127.0.0.1', done);
  });
  process.stdout.write(`${JSON.stringify({ port, control: control.address().port })}\n`);
} catch (error) {
  fail(`cannot listen: ${error.message}`);
}

const stop = async () => {
  control.close();
  await service.close();
  process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
