// The page's converter against the native programs: on every module given,
// the song source, modbake's messages and status, both reports and
// modbake-report's errors are byte for byte those of modbake and
// modbake-report run in the module's folder on its bare name.
//
//   node compare_with_native.js WEB_BUILD NATIVE_BUILD MODULE_OR_FOLDER...
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const {spawnSync} = require('child_process');
const {loadConverter, convertFile} = require('./web_converter.js');

function modulesIn(place) {
  if (!fs.statSync(place).isDirectory()) return [place];
  return fs.readdirSync(place, {withFileTypes: true}).flatMap((entry) => {
    const inside = path.join(place, entry.name);
    if (entry.isDirectory()) return modulesIn(inside);
    return /\.(xm|mod)$/i.test(entry.name) ? [inside] : [];
  });
}

// A name's bytes for printf(1), so that a name that is not UTF-8 reaches the
// programs' arguments as it is.
function printfBytes(name) {
  return [...name].map((byte) => '\\' + byte.toString(8).padStart(3, '0')).join('');
}

// Runs a program in `folder` on the bare name, with the arguments before it.
function runNative(program, options, folder, name) {
  const run = spawnSync('sh', ['-c', 'exec "$0" "$@" "$(printf "$NAME")"', program, ...options], {
    cwd: folder,
    env: {...process.env, NAME: printfBytes(name)},
    maxBuffer: 1 << 30,
  });
  // The programs end with status -1, which the system reports as 255.
  return {stdout: run.stdout, stderr: run.stderr, status: run.status === 255 ? -1 : run.status};
}

function nativeOutputs(native, file, name) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'modbake-web-'));
  try {
    fs.copyFileSync(file, Buffer.concat([Buffer.from(folder + '/'), name]));
    const modbake = runNative(path.join(native, 'modbake'), [], folder, name);
    const written = fs.readdirSync(folder, {encoding: 'buffer'}).filter((entry) => !entry.equals(name));
    const text = runNative(path.join(native, 'modbake-report'), [], folder, name);
    const page = runNative(path.join(native, 'modbake-report'), ['--html'], folder, name);
    const player = runNative(path.join(native, 'modbake-report'), ['--xm'], folder, name);
    const result = {
      status: modbake.status,
      messages: modbake.stdout,
      songSourceName: written.length === 1 ? written[0] : Buffer.alloc(0),
      songSource: written.length === 1 ? fs.readFileSync(Buffer.concat([Buffer.from(folder + '/'), written[0]])) : Buffer.alloc(0),
      textReport: text.stdout,
      pageReport: page.stdout,
      reportErrors: text.stderr,
      playerVersion: player.stdout,
    };
    if (!page.stderr.equals(text.stderr) || !player.stderr.equals(text.stderr)) result.otherErrors = true;
    return result;
  } finally {
    fs.rmSync(folder, {recursive: true, force: true});
  }
}

function firstDifference(a, b) {
  let at = 0;
  while (at < a.length && at < b.length && a[at] === b[at]) ++at;
  return `at byte ${at}: ${JSON.stringify(a.subarray(at, at + 40).toString('latin1'))} against ${JSON.stringify(b.subarray(at, at + 40).toString('latin1'))}`;
}

async function main() {
  const [webBuild, nativeBuild, ...places] = process.argv.slice(2).map((place) => path.resolve(place));
  const converter = await loadConverter(webBuild);
  // Each module under its own name, then one under a name that is not UTF-8
  // and holds a quote, which the messages and the report must quote alike.
  const cases = places.flatMap(modulesIn).map((file) => ({file, name: Buffer.from(path.basename(file))}));
  if (cases.length === 0) throw new Error('no modules given');
  cases.push({file: cases[0].file, name: Buffer.from([0x74, 0xff, 0x22, 0x0a, 0x2e, 0x78, 0x6d])});
  cases.push({file: cases[0].file, name: Buffer.from('x')});
  let passed = 0;
  let failed = 0;
  for (const {file, name} of cases) {
    const expected = nativeOutputs(nativeBuild, file, name);
    const got = convertFile(converter, file, name);
    const problems = [];
    if (expected.otherErrors) problems.push('the native --html or --xm run has errors of its own');
    if (got.status !== expected.status) problems.push(`status ${got.status}, native ${expected.status}`);
    for (const output of ['messages', 'songSourceName', 'songSource', 'textReport', 'pageReport', 'reportErrors', 'playerVersion']) {
      if (!got[output].equals(expected[output])) problems.push(`${output} differs ${firstDifference(got[output], expected[output])}`);
    }
    const label = `${file} as ${JSON.stringify(name.toString('latin1'))}`;
    if (problems.length === 0) {
      ++passed;
    } else {
      ++failed;
      console.log(`FAIL ${label}\n  ${problems.join('\n  ')}`);
    }
  }
  console.log(`node: ${passed} passed, ${failed} failed`);
  process.exitCode = failed === 0 ? 0 : 1;
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
