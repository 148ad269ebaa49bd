// A throwaway certificate authority and server certificates from it, made with the openssl
// command at test time: nothing secret is committed and every run trusts only its own authority.
import { execFile } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);
const EC_KEY = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];

async function openssl(args) {
  try {
    await run('openssl', args);
  } catch (error) {
    throw new Error(`openssl ${args[0]} failed: ${error.stderr || error.message}`);
  }
}

const pair = (dir, base) => {
  const certFile = join(dir, `${base}.pem`);
  const keyFile = join(dir, `${base}.key`);
  return {
    certFile,
    keyFile,
    cert: readFileSync(certFile, 'utf8'),
    key: readFileSync(keyFile, 'utf8'),
  };
};

// A new authority in `dir` as ca.pem / ca.key.
export async function makeTestCa(dir, name = 'veltor test authority') {
  mkdirSync(dir, { recursive: true });
  await openssl(['req', '-x509', ...EC_KEY, '-keyout', join(dir, 'ca.key'),
    '-out', join(dir, 'ca.pem'), '-days', '3', '-subj', `/CN=${name}`,
    '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign,cRLSign']);
  return { dir, ...pair(dir, 'ca') };
}

// A server certificate for every name in `names`, signed by `ca`, as <base>.pem / <base>.key
// in the authority's folder.
export async function issueServerCert(ca, names, base = 'server') {
  if (!names.length) throw new Error('issueServerCert: at least one host name is needed');
  const path = (suffix) => join(ca.dir, `${base}.${suffix}`);
  await openssl(['req', ...EC_KEY, '-keyout', path('key'), '-out', path('csr'),
    '-subj', `/CN=${names[0]}`]);
  writeFileSync(path('ext'), [
    'basicConstraints=CA:FALSE',
    'keyUsage=critical,digitalSignature',
    'extendedKeyUsage=serverAuth',
    `subjectAltName=${names.map((name) => `DNS:${name}`).join(',')}`,
  ].join('\n') + '\n');
  await openssl(['x509', '-req', '-in', path('csr'), '-CA', ca.certFile, '-CAkey', ca.keyFile,
    '-CAcreateserial', '-days', '2', '-extfile', path('ext'), '-out', path('pem')]);
  return pair(ca.dir, base);
}
