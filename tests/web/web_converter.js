// The page's converter under node, fed a module file in pieces as the page's
// Worker feeds it a Blob: what it gives for one module, by the module's bare
// file name.
'use strict';
const fs = require('fs');
const path = require('path');

// The outputs in the entry's order.
const OUTPUTS = ['messages', 'songSource', 'songSourceName', 'textReport', 'pageReport', 'reportErrors', 'playerVersion'];

async function loadConverter(webBuild, name = 'modbake_web') {
  const create = require(path.resolve(webBuild, 'programs/web', name + '.js'));
  const wasmBinary = fs.readFileSync(path.resolve(webBuild, 'programs/web', name + '.wasm'));
  const converter = await create({wasmBinary, print: () => {}, printErr: () => {}});
  converter.outputCount = converter._modbakeOutputCount();
  return converter;
}

// `nameBytes` is the file name as bytes, which need not be UTF-8.
function convertFile(converter, file, nameBytes) {
  const fd = fs.openSync(file, 'r');
  try {
    converter.readModule = (offset, pointer, length) => {
      try {
        return fs.readSync(fd, converter.HEAPU8, pointer, length, offset);
      } catch (error) {
        return -1;
      }
    };
    const size = fs.fstatSync(fd).size;
    const name = converter._malloc(nameBytes.length + 1);
    converter.HEAPU8.set(nameBytes, name);
    const status = converter._modbakeConvert(name, nameBytes.length, size);
    converter._free(name);
    const result = {status};
    OUTPUTS.forEach((output, which) => {
      if (which >= converter.outputCount) return;
      const at = converter._modbakeOutput(which);
      result[output] = Buffer.from(converter.HEAPU8.subarray(at, at + converter._modbakeOutputSize(which)));
    });
    return result;
  } finally {
    fs.closeSync(fd);
  }
}

module.exports = {loadConverter, convertFile, OUTPUTS};
