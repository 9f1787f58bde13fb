// The translator's work, kept in the browser (IndexedDB) as it is typed, so
// that nothing is lost when the tab closes or the computer stops.
//
// Three stores:
//   files   {key, name, shownName, kind, opened, original, originalName,
//            inSeries, openedAt, changedAt, savedAt}: one record for each
//           opened file; `opened` is the script as it was opened (the bytes
//           that textdump wrote of a game text file, the script itself, or
//           the script that textpo made of a PO file), `original` the script
//           of the game's original, or null;
//   texts   {key, number, text}: the translation of one entry, where it is no
//           longer the text as opened; one small record per entry, written as
//           it is typed (through a journal in localStorage, see keep);
//   changed {key, changedAt}: when the translations of the file last
//           changed. It is a store of its own so that a keystroke writes a
//           few bytes: the file's record holds whole scripts (10 MB at
//           200,000 entries), which the browser would read and write again on
//           the page's own thread. The files' `changedAt` is when they were
//           opened, or the last change kept before this store was there.
// `key` names an opened file by its name and a digest of its bytes.
// Every call resolves when the browser has the change, or rejects with the
// browser's reason.
'use strict';

const WorkStore = (() => {
  const kDatabase = 'wrenfall-workbench';
  const kVersion = 2;
  let opening = null;

  function database() {
    if (!opening) {
      opening = new Promise((resolve, reject) => {
        if (typeof indexedDB === 'undefined') {
          reject(new Error('this browser keeps no data for pages (IndexedDB is not there)'));
          return;
        }
        const request = indexedDB.open(kDatabase, kVersion);
        request.onupgradeneeded = (event) => {
          const db = request.result;
          if (event.oldVersion < 1) {
            db.createObjectStore('files', {keyPath: 'key'});
            db.createObjectStore('texts', {keyPath: ['key', 'number']});
          }
          if (event.oldVersion < 2) db.createObjectStore('changed', {keyPath: 'key'});
        };
        request.onsuccess = () => {
          // A newer page (in another tab) that changes the stores waits
          // until this one lets go; this page opens the database again
          // for its next change, and is told then that it is older.
          request.result.onversionchange = () => {
            request.result.close();
            opening = null;
          };
          resolve(request.result);
        };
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

  // A file's record with the time of its last change.
  const withChange = (file, change) => (file && change && change.changedAt > file.changedAt
    ? {...file, changedAt: change.changedAt} : file);

  // The files kept, newest first, each with how many entries it changed.
  async function list() {
    await recover();
    const [files, changes] = await transaction(['files', 'changed'], 'readonly', ({files, changed}) =>
      Promise.all([asPromise(files.getAll()), asPromise(changed.getAll())]));
    const changedAt = new Map(changes.map((change) => [change.key, change]));
    const found = [];
    for (const file of files) {
      const range = IDBKeyRange.bound([file.key, -Infinity], [file.key, Infinity]);
      const changed = await transaction(['texts'], 'readonly', ({texts}) => asPromise(texts.count(range)));
      const {opened, original, ...rest} = withChange(file, changedAt.get(file.key));
      found.push({...rest, changed});
    }
    return found.sort((x, y) => y.changedAt - x.changedAt);
  }

  const get = (key) => transaction(['files', 'changed'], 'readonly', ({files, changed}) =>
    Promise.all([asPromise(files.get(key)), asPromise(changed.get(key))])).then(([file, change]) => withChange(file, change));

  const putFile = (record) => transaction(['files'], 'readwrite', ({files}) => { files.put(record); });

  // Changes the fields `changes` of the file `key`.
  const touchFile = (key, changes) => transaction(['files'], 'readwrite', ({files}) => {
    const request = files.get(key);
    request.onsuccess = () => { if (request.result) files.put({...request.result, ...changes}); };
  });

  // Translations not yet in the database: each keystroke's goes first into
  // a journal in localStorage, which the browser writes at once, and from it
  // into the database with the others of its moment, in one transaction. A
  // page closed before that transaction ends leaves them in the journal,
  // which the next page puts into the database before it reads it.
  const kJournal = 'wrenfall.workbench.journal';
  let pending = new Map();  // key -> Map(number -> text or null)
  let flushing = null;

  function journal() {
    try {
      return JSON.parse(localStorage.getItem(kJournal) || '{}');
    } catch (error) {
      return {};
    }
  }

  function writeJournal() {
    const all = {};
    for (const [key, texts] of pending) all[key] = [...texts];
    try {
      if (pending.size === 0) localStorage.removeItem(kJournal);
      else localStorage.setItem(kJournal, JSON.stringify(all));
    } catch (error) {
      // Too much for localStorage (a whole file wrapped at once): the
      // database alone keeps it, a moment later.
    }
  }

  // The translations `changes` ([[number, text or null]]: null where an
  // entry is its text as opened again) of the file `key`; resolves once the
  // database holds them.
  function keep(key, changes) {
    if (!pending.has(key)) pending.set(key, new Map());
    const texts = pending.get(key);
    for (const [number, text] of changes) texts.set(number, text);
    writeJournal();
    return flush();
  }

  function flush() {
    if (!flushing) {
      flushing = (async () => {
        await Promise.resolve();  // the changes of this moment, together
        const taken = pending;
        pending = new Map();
        try {
          await transaction(['texts', 'changed'], 'readwrite', ({texts, changed}) => {
            for (const [key, changes] of taken) {
              for (const [number, text] of changes) {
                if (text === null) texts.delete([key, number]);
                else texts.put({key, number, text});
              }
              changed.put({key, changedAt: Date.now()});
            }
          });
        } catch (error) {
          // Not kept: back among the pending ones, before any newer change.
          for (const [key, changes] of taken) {
            const newer = pending.get(key) || new Map();
            pending.set(key, new Map([...changes, ...newer]));
          }
          throw error;
        } finally {
          flushing = null;
          writeJournal();
        }
        if (pending.size > 0) await flush();
      })();
    }
    return flushing;
  }

  // What a page closed too early left in the journal, into the database.
  async function recover() {
    const left = journal();
    const keys = Object.keys(left);
    if (keys.length === 0) return;
    for (const key of keys) {
      if (!pending.has(key)) pending.set(key, new Map(left[key]));
      else pending.set(key, new Map([...left[key], ...pending.get(key)]));
    }
    await flush();
  }

  // The kept translations of `key`: a Map from entry number to text.
  async function texts(key) {
    await recover();
    const range = IDBKeyRange.bound([key, -Infinity], [key, Infinity]);
    const records = await transaction(['texts'], 'readonly', ({texts}) => asPromise(texts.getAll(range)));
    return new Map((await records).map((r) => [r.number, r.text]));
  }

  const discard = (key) => transaction(['texts', 'files', 'changed'], 'readwrite', ({texts, files, changed}) => {
    pending.delete(key);
    writeJournal();
    texts.delete(IDBKeyRange.bound([key, -Infinity], [key, Infinity]));
    files.delete(key);
    changed.delete(key);
  });

  return {digest, list, get, putFile, touchFile, keep, texts, discard};
})();
