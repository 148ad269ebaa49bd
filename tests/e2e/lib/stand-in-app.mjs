// A copy of the program in a folder of its own whose shipped outside programs are the
// stand-ins (tests/stand-ins), each with a record of its own, and whose two scripts only note
// their runs: the program resolves its resources beside its executable, so it needs no switch.
import {
  chmodSync, copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync,
} from 'node:fs';
import { join } from 'node:path';

const SHELL_QUOTE = (text) => `'${String(text).replaceAll("'", "'\\''")}'`;

function script(path, body) {
  writeFileSync(path, `#!/bin/sh\n${body}\n`);
  chmodSync(path, 0o755);
}

// `dir`: the folder to fill; `bin`: the program; `standins`: the stand-ins' build folder;
// `source`: the source tree (data files); `records`: where records and the script log go.
// Extra environment for the stand-in winws.exe goes in `winwsEnv`.
export function programWithStandIns({ dir, bin, standins, source, records, winwsEnv = {} }) {
  const main = join(dir, 'resources', 'main');
  const singbox = join(dir, 'resources', 'sing-box', 'win');
  mkdirSync(join(main, 'utils'), { recursive: true });
  mkdirSync(singbox, { recursive: true });
  mkdirSync(records, { recursive: true });
  const copy = join(dir, 'veltor-discord');
  copyFileSync(bin, copy);
  chmodSync(copy, 0o755);
  const record = (name) => join(records, `${name}.record`);
  const scriptsLog = join(records, 'scripts.log');
  const env = (vars) => Object.entries(vars).map(([k, v]) => `${k}=${SHELL_QUOTE(v)}`).join(' ');
  script(join(main, 'winws.exe'), `${env({ VELTOR_STANDIN_RECORD: record('winws'), ...winwsEnv })} exec ${
    SHELL_QUOTE(join(standins, 'main', 'winws.exe'))} "$@"`);
  script(join(singbox, 'sing-box.exe'), `${env({ VELTOR_STANDIN_RECORD: record('sing-box') })} exec ${
    SHELL_QUOTE(join(standins, 'proxy', 'sing-box.exe'))} "$@"`);
  for (const file of ['list-discord.txt', 'ipset-discord.txt']) {
    copyFileSync(join(source, 'resources', 'main', file), join(main, file));
  }
  for (const [file, note] of [['remove_all_services.sh', 'cleaner'], ['discord-restart.sh', 'restart']]) {
    writeFileSync(join(main, 'utils', file), `echo ${note} >> ${SHELL_QUOTE(scriptsLog)}\n`);
  }
  return {
    bin: copy,
    record,
    // The started processes of one stand-in ("winws" or "sing-box"): [{ pid, args }], in order.
    started(name) {
      if (!existsSync(record(name))) return [];
      return readFileSync(record(name), 'utf8').split('end\n').filter((b) => b.includes('pid=')).map((block) => ({
        pid: Number(block.match(/pid=(\d+)/)[1]),
        args: [...block.matchAll(/^arg=(.*)$/gm)].map((m) => m[1]),
      }));
    },
    // The scripts' runs in order: "cleaner" or "restart".
    scriptRuns: () => (existsSync(scriptsLog) ? readFileSync(scriptsLog, 'utf8').split('\n').filter(Boolean) : []),
  };
}
