// The translator's work, kept in the browser (IndexedDB) as it is typed, so
// that nothing is lost when the tab closes or the computer stops.
//
// Two stores:
//   files  {key, name, shownName, kind, opened, original, originalName,
//           inSeries, openedAt, changedAt, savedAt}: one record for each
//          opened file; `opened` is the script as it was opened (the bytes
//          that textdump wrote of a game text file, the script itself, or the
//          script that textpo made of a PO file), `original` the script of
//          the game's original, or null;
//   texts  {key, number, text}: the translation of one entry, where it is no
//          longer the text as opened; one small record per entry, written at
//          each keystroke.
// `key` names an opened file by its name and a digest of its bytes.
// Every call resolves when the browser has the change, or rejects with the
// browser's reason.
'use strict';

const WorkStore = (() => {
  const kDatabase = 'wrenfall-workbench';
  const kVersion = 1;
  let opening = null;

  function database() {
    if (!opening) {
      opening = new Promise((resolve, reject) => {
        if (typeof indexedDB === 'undefined') {
          reject(new Error('this browser keeps no data for pages (IndexedDB is not there)'));
          return;
        }
        const request = indexedDB.open(kDatabase, kVersion);
        request.onupgradeneeded = () => {
          const db = request.result;
          db.createObjectStore('files', {keyPath: 'key'});
          db.createObjectStore('texts', {keyPath: ['key', 'number']});
        };
        request.onsuccess = () => resolve(request.result);
        request.onerror = () => reject(request.error);
        request.onblocked = () => reject(new Error('another tab holds an older copy of the kept work open'));
      });
      opening.catch(() => { opening = null; });
    }
    return opening;
  }

  // Runs `work(stores)` in one transaction over `names`; resolves to what
  // `work` gave once the transaction is complete.
  async function transaction(names, mode, work) {
    const db = await database();
    return new Promise((resolve, reject) => {
      const tx = db.transaction(names, mode);
      const stores = Object.fromEntries(names.map((name) => [name, tx.objectStore(name)]));
      let result;
      tx.oncomplete = () => resolve(result);
      tx.onerror = () => reject(tx.error);
      tx.onabort = () => reject(tx.error || new Error('the browser stopped the change'));
      result = work(stores);
    });
  }

  const asPromise = (request) => new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });

  // The digest that names the bytes of a file (or of several, in order):
  // FNV-1a over 32 bits from two starting values, and the lengths, enough
  // to tell one version of a file from another.
  function digest(...parts) {
    let a = 0x811c9dc5, b = 0x050c5d1f;
    const lengths = [];
    for (const bytes of parts) {
      for (let i = 0; i < bytes.length; i++) {
        a = Math.imul(a ^ bytes[i], 0x01000193);
        b = Math.imul(b ^ bytes[i], 0x01000193);
      }
      lengths.push(bytes.length);
    }
    return (a >>> 0).toString(16).padStart(8, '0') + (b >>> 0).toString(16).padStart(8, '0') + '-' + lengths.join('-');
  }

  // The files kept, newest first, each with how many entries it changed.
  async function list() {
    const files = await transaction(['files'], 'readonly', ({files}) => asPromise(files.getAll()));
    const found = [];
    for (const file of files) {
      const range = IDBKeyRange.bound([file.key, -Infinity], [file.key, Infinity]);
      const changed = await transaction(['texts'], 'readonly', ({texts}) => asPromise(texts.count(range)));
      const {opened, original, ...rest} = file;
      found.push({...rest, changed});
    }
    return found.sort((x, y) => y.changedAt - x.changedAt);
  }

  const get = (key) => transaction(['files'], 'readonly', ({files}) => asPromise(files.get(key)));

  const putFile = (record) => transaction(['files'], 'readwrite', ({files}) => { files.put(record); });

  // Changes the fields `changes` of the file `key`.
  const touchFile = (key, changes) => transaction(['files'], 'readwrite', ({files}) => {
    const request = files.get(key);
    request.onsuccess = () => { if (request.result) files.put({...request.result, ...changes}); };
  });

  // The translation of entry `number`; null: it is the text as opened again.
  const putText = (key, number, text) => transaction(['texts', 'files'], 'readwrite', ({texts, files}) => {
    if (text === null) texts.delete([key, number]);
    else texts.put({key, number, text});
    const request = files.get(key);
    request.onsuccess = () => { if (request.result) files.put({...request.result, changedAt: Date.now()}); };
  });

  // Many translations at once ([[number, text or null]]), as "Wrap all" makes them.
  const putTexts = (key, changes) => transaction(['texts', 'files'], 'readwrite', ({texts, files}) => {
    for (const [number, text] of changes) {
      if (text === null) texts.delete([key, number]);
      else texts.put({key, number, text});
    }
    const request = files.get(key);
    request.onsuccess = () => { if (request.result) files.put({...request.result, changedAt: Date.now()}); };
  });

  // The kept translations of `key`: a Map from entry number to text.
  async function texts(key) {
    const range = IDBKeyRange.bound([key, -Infinity], [key, Infinity]);
    const records = await transaction(['texts'], 'readonly', ({texts}) => asPromise(texts.getAll(range)));
    return new Map((await records).map((r) => [r.number, r.text]));
  }

  const discard = (key) => transaction(['texts', 'files'], 'readwrite', ({texts, files}) => {
    texts.delete(IDBKeyRange.bound([key, -Infinity], [key, Infinity]));
    files.delete(key);
  });

  return {digest, list, get, putFile, touchFile, putText, putTexts, texts, discard};
})();
