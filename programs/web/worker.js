// The Worker's own code, after the converter's loader (createModbake): it
// converts one module at a time, read in pieces through FileReaderSync on
// Blob.slice, and renders the song of the module played.

let converter = null;
let convertedId = null;  // the module whose song the converter holds
const encoder = new TextEncoder();
const OUTPUTS = ['messages', 'songSource', 'songSourceName', 'textReport', 'pageReport', 'reportErrors', 'playerVersion'];

function cString(instance, at) {
  let end = at;
  while (instance.HEAPU8[end] !== 0) ++end;
  return new TextDecoder().decode(instance.HEAPU8.subarray(at, end));
}

function withName(instance, name, use) {
  const bytes = encoder.encode(name);
  const at = instance._malloc(bytes.length + 1);
  instance.HEAPU8.set(bytes, at);
  try {
    return use(at, bytes.length);
  } finally {
    instance._free(at);
  }
}

function convert(instance, id, file) {
  const reader = new FileReaderSync();
  instance.readModule = (offset, into, length) => {
    try {
      const piece = new Uint8Array(reader.readAsArrayBuffer(file.slice(offset, offset + length)));
      instance.HEAPU8.set(piece, into);
      return piece.length;
    } catch (error) {
      return -1;
    }
  };
  convertedId = null;
  const status = withName(instance, file.name, (name, length) => instance._modbakeConvert(name, length, file.size));
  convertedId = id;
  return status;
}

function handle(instance, message) {
  if (message.type === 'convert') {
    const {id, file} = message;
    postMessage({type: 'stoppedLine', id,
      line: withName(instance, file.name, (name, length) => cString(instance, instance._modbakeStoppedLine(name, length)))});
    const started = performance.now();
    const status = convert(instance, id, file);
    const milliseconds = performance.now() - started;
    const outputs = {};
    const count = instance._modbakeOutputCount();
    OUTPUTS.slice(0, count).forEach((output, which) => {
      const at = instance._modbakeOutput(which);
      outputs[output] = instance.HEAPU8.slice(at, at + instance._modbakeOutputSize(which));
    });
    postMessage({type: 'converted', id, status, milliseconds, outputs}, Object.values(outputs).map((bytes) => bytes.buffer));
  } else if (message.type === 'play') {
    if (convertedId !== message.id) convert(instance, message.id, message.file);
    postMessage({type: 'playing', id: message.id, ready: instance._modbakePlay(message.sampleRate) === 1});
  } else if (message.type === 'render') {
    const at = instance._malloc(message.count * 4);
    const rendered = instance._modbakeRender(at, message.count);
    const samples = instance.HEAPF32.slice(at >> 2, (at >> 2) + rendered);
    instance._free(at);
    postMessage({type: 'samples', id: message.id, samples, done: rendered < message.count}, [samples.buffer]);
  }
}

let waiting = [];
onmessage = (event) => {
  const message = event.data;
  if (message.type === 'start') {
    createModbake({wasmBinary: message.wasm, print() {}, printErr() {}}).then((instance) => {
      converter = instance;
      const held = waiting;
      waiting = null;
      for (const earlier of held) onmessage({data: earlier});
    });
    return;
  }
  if (!converter) {
    waiting.push(message);
    return;
  }
  try {
    handle(converter, message);
  } catch (error) {
    // A fault of the converter's own: its instance is spent.
    postMessage({type: 'stopped', id: message.id});
  }
};
