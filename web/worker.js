// The worker that runs the tools: each job runs one program, compiled to
// WebAssembly from the same sources as the native one, on files in the
// module's memory, as if from a command line in a folder that holds them.
//
// The page sends {kind: 'binaries', wasm: {tool: ArrayBuffer}} once, then
// {kind: 'run', id, tool, args, files: {name: Uint8Array}, stdin}. The worker
// answers {kind: 'line', id, stream, text} for each line the program prints,
// then {kind: 'done', id, code, files} with every file the program left.
'use strict';

// Each program's module, compiled once, as soon as it arrives, for every run.
const compiled = {};

// A file in the module's memory grows by doubling: the file system's own rule
// grows a big one by an eighth at a time, copying it each time, which costs
// a 10 MB script a third of textdump's time.
function growByDoubling(node, capacity) {
  const had = node.contents ? node.contents.length : 0;
  if (had >= capacity) return;
  const grown = new Uint8Array(Math.max(capacity, had * 2, 256));
  if (node.usedBytes > 0) grown.set(node.contents.subarray(0, node.usedBytes), 0);
  node.contents = grown;
}

function post(message, transfer) {
  self.postMessage(message, transfer || []);
}

async function run(job) {
  const create = self['create_' + job.tool];
  const input = new TextEncoder().encode(job.stdin || '');
  let read = 0;
  const wasm = await compiled[job.tool];
  const module = await create({
    instantiateWasm: (imports, receive) => {
      WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm));
      return {};
    },
    print: (text) => post({kind: 'line', id: job.id, stream: 'out', text}),
    printErr: (text) => post({kind: 'line', id: job.id, stream: 'err', text}),
    stdin: () => (read < input.length ? input[read++] : null),
    // The program's exit ends its run, not the worker.
    quit: (status, toThrow) => { throw toThrow; },
  });
  module.FS.filesystems.MEMFS.expandFileStorage = growByDoubling;
  const given = new Set(Object.keys(job.files));
  // The files are the job's own copies: the file system takes them as they
  // are, and gives the outputs' bytes as they lie, without copying.
  for (const [name, bytes] of Object.entries(job.files)) module.FS.writeFile(name, bytes, {canOwn: true});
  let code;
  try {
    code = module.callMain(job.args);
  } catch (e) {
    if (e && e.name === 'ExitStatus') code = e.status;
    else throw e;
  }
  const files = {};
  const transfer = new Set();
  for (const name of module.FS.readdir('.')) {
    if (name === '.' || name === '..' || given.has(name)) continue;
    const node = module.FS.lookupPath(name).node;
    if (!module.FS.isFile(node.mode)) continue;
    files[name] = node.contents ? node.contents.subarray(0, node.usedBytes) : new Uint8Array(0);
    transfer.add(files[name].buffer);
  }
  post({kind: 'done', id: job.id, code, files}, [...transfer]);
}

self.onmessage = (event) => {
  const message = event.data;
  if (message.kind === 'binaries') {
    for (const [tool, bytes] of Object.entries(message.wasm)) compiled[tool] = WebAssembly.compile(bytes);
    return;
  }
  run(message).catch((error) => post({kind: 'done', id: message.id, code: -1, files: {}, error: String(error)}));
};
