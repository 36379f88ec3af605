// The page's own code. The converter runs in a Worker made from the code
// above (workerSource), with the wasm bytes above (wasmBase64) handed to it,
// so that nothing is fetched. Every text from a module is put in as
// textContent, or inside the report page, which escapes it itself.

const wasmBytes = Uint8Array.from(atob(wasmBase64), (c) => c.charCodeAt(0));
const workerUrl = URL.createObjectURL(new Blob([workerSource], {type: 'text/javascript'}));
const modulesView = document.getElementById('modules');
const PROGRESS_AFTER_MS = 500;
// Samples are rendered this far ahead of what is heard, in blocks of this
// length, so that a song of any length starts at once.
const SOUND_AHEAD_SECONDS = 1.0;
const SOUND_BLOCK_SECONDS = 0.25;
const SOUND_START_DELAY_SECONDS = 0.05;

let worker = null;
let nextId = 1;
const queue = [];  // modules waiting for the Worker, first first
let current = null;  // the module the Worker converts now
const modules = new Map();  // every module shown, by id
let audio = null;
let sound = null;  // the song playing
// What the page hands to the sound output, for a test to look at.
window.modbakeSound = {blocks: [], sampleRate: 0, startedAt: null};

function element(tag, attributes = {}, text = null) {
  const made = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) made.setAttribute(name, value);
  if (text !== null) made.textContent = text;
  return made;
}

const utf8 = new TextDecoder('utf-8');
const text = (bytes) => utf8.decode(bytes);

// A saved file's name has no folder part.
function bareName(name) {
  return name.replace(/^.*[/\\]/, '');
}

// The module's name without a final ".xm" in any case, else the whole name.
function baseName(name) {
  return /\.xm$/i.test(name) ? name.slice(0, -3) : name;
}

function startWorker() {
  worker = new Worker(workerUrl);
  worker.onmessage = (event) => answered(event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    workerStopped();
  };
  worker.postMessage({type: 'start', wasm: wasmBytes.slice()});
}

// The Worker stopped in a fault of its own: the module it was on gets its
// line, the song playing stops, and a new Worker takes the next module.
function workerStopped() {
  worker.terminate();
  stopSound();
  if (current) {
    const module = current;
    current = null;
    finishProgress(module);
    module.view.append(element('pre', {class: 'error messages'}, module.stoppedLine || ''));
  }
  startWorker();
  convertNext();
}

function convertNext() {
  if (current || queue.length === 0) return;
  current = queue.shift();
  const module = current;
  module.progressTimer = setTimeout(() => {
    module.progress = element('p', {class: 'progress'}, `Converting ${module.file.name}\u2026`);
    module.view.append(module.progress);
  }, PROGRESS_AFTER_MS);
  worker.postMessage({type: 'convert', id: module.id, file: module.file});
}

function finishProgress(module) {
  clearTimeout(module.progressTimer);
  if (module.progress) module.progress.remove();
  module.progress = null;
}

function answered(message) {
  if (message.type === 'stopped') {
    workerStopped();
  } else if (message.type === 'stoppedLine') {
    if (current && current.id === message.id) current.stoppedLine = message.line;
  } else if (message.type === 'converted') {
    const module = current;
    current = null;
    finishProgress(module);
    showModule(module, message);
    convertNext();
  } else if (message.type === 'playing' || message.type === 'samples') {
    soundAnswered(message);
  }
}

function saveLink(name, bytes, type, label) {
  return element('a', {download: bareName(name), href: URL.createObjectURL(new Blob([bytes], {type}))}, label);
}

// The song source as modbake.exe writes it, in text mode: each LF as CRLF.
function withCrLf(bytes) {
  const lines = bytes.reduce((count, byte) => count + (byte === 10 ? 1 : 0), 0);
  const out = new Uint8Array(bytes.length + lines);
  let at = 0;
  for (const byte of bytes) {
    if (byte === 10) out[at++] = 13;
    out[at++] = byte;
  }
  return out;
}

function showModule(module, result) {
  const {view, file} = module;
  module.milliseconds = result.milliseconds;
  view.dataset.milliseconds = String(result.milliseconds);
  const {messages, songSource, songSourceName, pageReport, playerVersion} = result.outputs;
  if (messages.length > 0) {
    view.append(element('pre', {class: result.status === 0 ? 'messages' : 'error messages'}, text(messages)));
  }
  // modbake-report reads a module that modbake cannot name a song source
  // after (a name of one character): its report and the player's version
  // are given all the same.
  if (pageReport.length === 0) return;
  const base = baseName(file.name);

  const saves = element('div', {class: 'saves'});
  if (result.status === 0) {
    const name = text(songSourceName);
    const lf = URL.createObjectURL(new Blob([songSource], {type: 'text/plain'}));
    const crlf = URL.createObjectURL(new Blob([withCrLf(songSource)], {type: 'text/plain'}));
    const songLink = element('a', {download: bareName(name), href: lf, class: 'song-source'},
        `Save the song source, ${bareName(name)}`);
    const ends = element('select', {'aria-label': 'Line ends of the song source'});
    ends.append(element('option', {value: 'lf'}, 'LF line ends'),
        element('option', {value: 'crlf'}, 'CRLF line ends, as modbake.exe writes'));
    ends.addEventListener('change', () => {
      songLink.href = ends.value === 'crlf' ? crlf : lf;
    });
    saves.append(songLink, ends);
  }
  saves.append(saveLink(`${base}.html`, pageReport, 'text/html', `Save the report, ${bareName(base)}.html`));
  saves.lastChild.classList.add('report');
  if (playerVersion && playerVersion.length > 0) {
    saves.append(saveLink(`${base}-player.xm`, playerVersion, 'application/octet-stream',
        `Save the player's version, ${bareName(base)}-player.xm`));
    saves.lastChild.classList.add('player-version');
  }
  view.append(saves);

  const play = element('div', {class: 'saves'});
  const playButton = element('button', {type: 'button', class: 'play'}, 'Play');
  const stopButton = element('button', {type: 'button', class: 'stop', disabled: ''}, 'Stop');
  playButton.addEventListener('click', () => startSound(module));
  stopButton.addEventListener('click', () => stopSound());
  module.playButton = playButton;
  module.stopButton = stopButton;
  play.append(playButton, stopButton, element('span', {class: 'quiet'},
      'Plays the player\'s song at 50 ticks a second, whatever the module\'s BPM, as a tracker plays BPM 125. ' +
      'The sound approximates the player\'s notes and timing, not its timbre.'));
  view.append(play);

  const frame = element('iframe', {sandbox: 'allow-downloads', title: `The report on ${file.name}`});
  frame.srcdoc = text(pageReport);
  view.append(frame);
}

function addFiles(files) {
  for (const file of files) {
    const id = nextId++;
    const view = element('section', {class: 'module'});
    view.append(element('h2', {}, file.name));
    modulesView.append(view);
    const module = {id, file, view};
    modules.set(id, module);
    queue.push(module);
  }
  convertNext();
}

// The sound. The AudioContext is made, or resumed, in the click itself, as
// browsers allow; the Worker renders the song a block at a time.
function startSound(module) {
  stopSound();
  if (!audio) audio = new AudioContext();
  if (audio.state === 'suspended') audio.resume();
  sound = {module, next: 0, asked: false, done: false, sources: [], timer: null};
  window.modbakeSound = {blocks: [], sampleRate: audio.sampleRate, startedAt: null, context: audio};
  module.playButton.disabled = true;
  module.stopButton.disabled = false;
  worker.postMessage({type: 'play', id: module.id, file: module.file, sampleRate: audio.sampleRate});
}

function askForSamples() {
  if (!sound || sound.asked || sound.done) return;
  if (sound.next - audio.currentTime > SOUND_AHEAD_SECONDS) return;
  sound.asked = true;
  worker.postMessage({type: 'render', id: sound.module.id, count: Math.round(audio.sampleRate * SOUND_BLOCK_SECONDS)});
}

function soundAnswered(message) {
  if (!sound || message.id !== sound.module.id) return;
  if (message.type === 'playing') {
    sound.next = audio.currentTime + SOUND_START_DELAY_SECONDS;
    sound.timer = setInterval(askForSamples, 100);
    askForSamples();
    return;
  }
  sound.asked = false;
  const samples = message.samples;
  if (samples.length > 0) {
    const buffer = audio.createBuffer(1, samples.length, audio.sampleRate);
    buffer.copyToChannel(samples, 0);
    const source = audio.createBufferSource();
    source.buffer = buffer;
    source.connect(audio.destination);
    source.start(sound.next);
    if (window.modbakeSound.startedAt === null) window.modbakeSound.startedAt = sound.next;
    window.modbakeSound.blocks.push(samples);
    sound.next += samples.length / audio.sampleRate;
    sound.sources.push(source);
    source.onended = () => {
      if (sound && sound.done && sound.sources[sound.sources.length - 1] === source) stopSound();
    };
  }
  if (message.done) {
    sound.done = true;
    if (sound.sources.length === 0) stopSound();
  } else {
    askForSamples();
  }
}

function stopSound() {
  if (!sound) return;
  clearInterval(sound.timer);
  for (const source of sound.sources) {
    source.onended = null;
    source.stop();
  }
  sound.module.playButton.disabled = false;
  sound.module.stopButton.disabled = true;
  sound = null;
}

const drop = document.getElementById('drop');
const input = document.getElementById('files');
input.addEventListener('change', () => {
  addFiles([...input.files]);
  input.value = '';
});
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  drop.classList.add('over');
});
document.addEventListener('dragleave', () => drop.classList.remove('over'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  drop.classList.remove('over');
  addFiles([...event.dataTransfer.files]);
});

startWorker();
