// The cells of the table "what code may do before main": one process per
// operation, place and platform, judged from its report line, what it
// printed and how it ended; and the README's table rendered from them.
//
//   node cells.cjs run PLATFORMS.json RESULTS.tsv LOGS [JOBS]
//       runs every cell of every platform of PLATFORMS.json (written by
//       run.sh: label, command line, environment, cells not measurable
//       there) JOBS at a time, writes one line per cell to RESULTS.tsv and
//       each cell's output to LOGS
//   node cells.cjs table RESULTS.tsv README.md [--bless]
//       renders the table and compares it with the README's, between the
//       markers; --bless writes it there instead
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn } = require('child_process');

const operations = [
  ['println', '`println!`'],
  ['eprintln', '`eprintln!`'],
  ['args', '`std::env::args()`'],
  ['var', '`std::env::var`'],
  ['alloc', '`Box::new`, `Vec`'],
  ['thread', '`thread::Builder::spawn`, `join`'],
  ['lock', '`Mutex`, `OnceLock`'],
  ['fs', '`fs::write`, `fs::read_to_string`'],
  ['instant', '`Instant::now()`'],
  ['thread_local', '`thread_local!`'],
  ['catch_unwind', 'a panic under `catch_unwind`'],
  ['panic', 'an uncaught panic'],
  ['exit', '`process::exit(7)`'],
  ['dlopen', 'a `dlopen`ed plugin reads our static'],
];
const places = [
  ['default', '`#[welm]`'],
  ['low', '`priority = 101`'],
  ['high', '`priority = 65000`'],
  ['static', '`#[welm]` static'],
  ['zarn', '`#[zarn]`'],
  ['main', '`main`'],
];
// Platforms named together in a cell when all of them share its outcome,
// the largest first.
const groups = [
  ['glibc', ['x86_64 1.63', 'arm64 1.63', 's390x 1.63', 'i686 1.63', 'x86_64 1.96', 'arm64 1.96', 's390x 1.96', 'i686 1.96']],
  ['glibc 1.63', ['x86_64 1.63', 'arm64 1.63', 's390x 1.63', 'i686 1.63']],
  ['glibc 1.96', ['x86_64 1.96', 'arm64 1.96', 's390x 1.96', 'i686 1.96']],
  ['Windows', ['Windows 1.63', 'Windows 1.96']],
  ['wasm', ['WASI', 'wasm32']],
];
const timeoutSeconds = 20;
const begin = '<!-- life table: tests/life/run.sh writes it, --bless to rewrite -->';
const end = '<!-- /life table -->';

// The outcome word of one cell; the README's list under the table says
// what each means. The operation's own report comes first; a process that
// then ends abnormally, where the same cell in `main` returns, adds how it
// ended ("panics, then abort").
function judge(operation, result) {
  if (result.timedOut) return 'hangs';
  const reports = [...result.stderr.matchAll(/^=welm-life= (.*)$/gm)].map((m) => m[1]);
  let word = reports.length > 0 ? reports[reports.length - 1] : null;
  const normal = result.signal === null && result.status === 0;
  const ending = ['SIGSEGV', 'SIGBUS'].includes(result.signal) ? 'crash' : 'abort';
  switch (operation) {
    case 'panic':
      if (word !== null) return 'wrong';
      if (normal) return 'not run';
      if (result.signal === null && result.status === 101) return 'exit 101';
      if (ending === 'crash') return ending;
      return result.stderr.includes('welm-life: uncaught') ? 'abort' : 'silent abort';
    case 'exit':
      if (result.signal === null && result.status === 7) return 'ok';
      return normal ? 'not run' : ending;
    case 'println':
    case 'eprintln':
      if (word === 'returned') {
        const stream = operation === 'println' ? result.stdout : result.stderr;
        word = stream.includes(`welm-life: ${operation}`) ? 'ok' : 'no output';
      }
      break;
    default:
      break;
  }
  if (word === null) return normal ? 'not run' : ending;
  return normal ? word : `${word}, then ${ending}`;
}

function runCell(platform, operation, place, logs) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'welm-life-'));
  const env = { ...process.env, ...platform.env };
  delete env.RUST_BACKTRACE;
  delete env.RUST_LIB_BACKTRACE;
  Object.assign(env, { WELM_LIFE: `${operation}/${place}`, WELM_LIFE_PROBE: 'here', WELM_LIFE_DIR: dir });
  const [program, ...args] = platform.command;
  return new Promise((resolve) => {
    const child = spawn(program, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    const out = [];
    const err = [];
    child.stdout.on('data', (chunk) => out.push(chunk));
    child.stderr.on('data', (chunk) => err.push(chunk));
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      child.kill('SIGKILL');
    }, timeoutSeconds * 1000);
    // A process that the program started may hold its output open after it
    // ended (Wine's services when the first Windows program starts them):
    // the cell ends with the program, and its output a moment later.
    // A program that cannot be started (a runner that is not installed)
    // stops the whole run: no cell is judged without its platform.
    child.on('error', (error) => {
      console.error(`life: ${platform.label}: cannot start ${program}: ${error.message}`);
      process.exit(1);
    });
    child.on('exit', (status, signal) => {
      clearTimeout(timer);
      let done = false;
      const finish = () => {
        if (done) return;
        done = true;
        child.stdout.destroy();
        child.stderr.destroy();
        fs.rmSync(dir, { recursive: true, force: true });
        resolve(judged(status, signal));
      };
      child.on('close', finish);
      setTimeout(finish, 2000);
    });
    const judged = (status, signal) => {
      const result = {
        stdout: Buffer.concat(out).toString('utf8'),
        stderr: Buffer.concat(err).toString('utf8'),
        status,
        signal,
        timedOut,
      };
      const word = judge(operation, result);
      const name = `${platform.label}.${operation}.${place}`.replace(/[^A-Za-z0-9.]+/g, '_');
      fs.writeFileSync(
        path.join(logs, name),
        `${platform.command.join(' ')}\nWELM_LIFE=${operation}/${place}\nstatus ${status} signal ${signal}` +
          `${timedOut ? ' (timed out)' : ''}\noutcome ${word}\n--- stdout\n${result.stdout}--- stderr\n${result.stderr}`,
      );
      return word;
    };
  });
}

async function run(platformsFile, resultsFile, logs, jobs) {
  const platforms = JSON.parse(fs.readFileSync(platformsFile, 'utf8'));
  fs.mkdirSync(logs, { recursive: true });
  const cells = [];
  for (const platform of platforms) {
    for (const [operation] of operations) {
      for (const [place] of places) {
        cells.push({ platform, operation, place });
      }
    }
  }
  let next = 0;
  const worker = async () => {
    while (next < cells.length) {
      const cell = cells[next++];
      const fixed = cell.platform.unavailable[cell.place] || cell.platform.unavailable[cell.operation];
      cell.word = fixed || (await runCell(cell.platform, cell.operation, cell.place, logs));
    }
  };
  await Promise.all(Array.from({ length: jobs }, worker));
  const lines = cells.map((c) => `${c.platform.label}\t${c.operation}\t${c.place}\t${c.word}\n`);
  fs.writeFileSync(resultsFile, lines.join(''));
}

// "ok; abort: Windows 1.63": the most common outcome of the cell first,
// bare (every platform not named after it), then each other outcome with
// its platforms.
function cellText(outcomes, labels) {
  const byWord = new Map();
  for (const label of labels) {
    const word = outcomes.get(label);
    if (!byWord.has(word)) byWord.set(word, []);
    byWord.get(word).push(label);
  }
  const words = [...byWord.keys()].sort((a, b) => byWord.get(b).length - byWord.get(a).length);
  const parts = [words[0]];
  for (const word of words.slice(1)) {
    let rest = byWord.get(word);
    const names = [];
    for (const [group, members] of groups) {
      if (members.every((m) => rest.includes(m))) {
        names.push(group);
        rest = rest.filter((m) => !members.includes(m));
      }
    }
    parts.push(`${word}: ${[...names, ...rest].join(', ')}`);
  }
  return parts.join('; ');
}

function render(resultsFile) {
  const outcomes = new Map();
  const labels = [];
  for (const line of fs.readFileSync(resultsFile, 'utf8').split('\n')) {
    if (line === '') continue;
    const [label, operation, place, word] = line.split('\t');
    if (!labels.includes(label)) labels.push(label);
    const key = `${operation}/${place}`;
    if (!outcomes.has(key)) outcomes.set(key, new Map());
    outcomes.get(key).set(label, word);
  }
  const rows = [
    `| operation | ${places.map((p) => p[1]).join(' | ')} |`,
    `|---|${places.map(() => '---').join('|')}|`,
  ];
  for (const [operation, name] of operations) {
    const cells = places.map(([place]) => cellText(outcomes.get(`${operation}/${place}`), labels));
    rows.push(`| ${name} | ${cells.join(' | ')} |`);
  }
  return `${rows.join('\n')}\n`;
}

function table(resultsFile, readme, bless) {
  const text = fs.readFileSync(readme, 'utf8');
  const from = text.indexOf(begin);
  const to = text.indexOf(end);
  if (from < 0 || to < from) {
    console.error(`${readme}: no markers ${begin} ... ${end}`);
    process.exit(1);
  }
  const current = text.slice(from + begin.length + 1, to);
  const wanted = render(resultsFile);
  if (current === wanted) {
    console.log(`life: the table in ${readme} is what the runs measured`);
    return;
  }
  if (bless) {
    fs.writeFileSync(readme, text.slice(0, from + begin.length + 1) + wanted + text.slice(to));
    console.log(`life: wrote the table into ${readme}`);
    return;
  }
  console.error(`life: the table in ${readme} differs from what the runs measured (--bless rewrites it):`);
  const old = current.split('\n');
  const now = wanted.split('\n');
  for (let i = 0; i < Math.max(old.length, now.length); i++) {
    if (old[i] !== now[i]) {
      if (old[i] !== undefined) console.error(`- ${old[i]}`);
      if (now[i] !== undefined) console.error(`+ ${now[i]}`);
    }
  }
  process.exit(1);
}

const [command, ...rest] = process.argv.slice(2);
if (command === 'run') {
  run(rest[0], rest[1], rest[2], Number(rest[3] || os.cpus().length));
} else if (command === 'table') {
  table(rest[0], rest[1], rest.includes('--bless'));
} else {
  console.error('usage: cells.cjs run PLATFORMS RESULTS LOGS [JOBS] | table RESULTS README [--bless]');
  process.exit(64);
}
