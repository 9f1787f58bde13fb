// An entry's text as the translator sees it and types it.
//
// The text is held as the script holds it (escapes spelled out); the
// workbench library (wb.pieces) splits it into what the game shows, one
// item for each character and each escape. The page shows each item as
// what it is: a character as itself, a line break as a mark and a real
// break, a set change and a raw code as tokens, which the translator moves
// and deletes whole but never types as backslashes. What the translator
// types is plain text, which wb.plainToText turns into the text; what
// stands around it stays as it was. Problems are marked at their items.
'use strict';

const EntryText = (() => {
  const kClipboardType = 'text/x-wrenfall-entry';  // the text itself, between fields of this page
  const kBreakMark = '\u21b5';                     // ↵, where a line break is
  const kUndoKept = 200;                           // changes that Ctrl+Z takes back

  const isToken = (kind) => kind !== 'character' && kind !== 'backslash';

  // The items of `text`: [{kind, start, end}], one for each character and
  // each escape, in order.
  function itemsOf(wb, text) {
    const items = [];
    for (const piece of wb.pieces(text)) {
      // What textpack drops is a token for each of its characters, so that
      // the tab or control byte that ends the text can go alone.
      if (piece.kind !== 'character' && piece.kind !== 'rest') {
        items.push({...piece});
        continue;
      }
      for (let i = piece.start; i < piece.end;) {
        const size = text.codePointAt(i) > 0xffff ? 2 : 1;
        items.push({kind: piece.kind, start: i, end: Math.min(i + size, piece.end)});
        i += size;
      }
    }
    return items;
  }

  // What a token shows, and says when pointed at: a raw code is its four
  // digits (the escape without its backslash and letter), a set change the
  // set it selects, what textpack drops the characters it drops.
  function tokenWords(item, text) {
    const raw = text.slice(item.start, item.end);
    if (item.kind === 'raw') return {label: raw.slice(2), title: `the raw code ${raw.slice(2)}`};
    if (item.kind === 'set') {
      return item.large ? {label: 'large', title: 'from here, the large set\'s characters'}
                        : {label: 'base', title: 'from here, the base set\'s characters'};
    }
    if (item.kind === 'break') return {label: kBreakMark, title: 'a line break'};
    if (item.kind === 'rest') {
      return {label: raw.replace(/[\x00-\x1f]/g, '\u00b7'), title: 'what textpack leaves out: the text ends before it'};
    }
    return {label: raw.replace(/^\\/, '') || '\\', title: 'an escape that the game shows nothing for'};
  }

  // What an item shows as plain text (a clipboard's, a search's).
  function plainOf(item, text) {
    if (item.kind === 'backslash') return '\\';
    if (item.kind === 'break') return '\n';
    return text.slice(item.start, item.end);
  }

  function plainText(items, text) {
    return items.map((item) => plainOf(item, text)).join('');
  }

  // The worst mark of each item from `marks` ([{start, end, severity}],
  // offsets into the text): an empty range marks the item at its start,
  // or the last one at the text's end.
  function marksOf(items, text, marks) {
    const of = new Array(items.length).fill(null);
    const rank = {error: 2, warning: 1};
    for (const mark of marks || []) {
      let first = items.findIndex((item) => item.end > mark.start);
      if (first < 0) first = items.length - 1;
      for (let i = Math.max(first, 0); i < items.length; i++) {
        if (i > first && items[i].start >= mark.end) break;
        if (!of[i] || rank[mark.severity] > rank[of[i]]) of[i] = mark.severity;
      }
    }
    return of;
  }

  // Puts the shown form of `text` into `element`; `editing` breaks the
  // lines where the line breaks are (a preview keeps one line). Returns
  // the map from items to nodes: [{node, at}] (`at`: the item's offset in
  // its text node; a token is its own node).
  function render(element, wb, text, {items, marks, editing} = {}) {
    items = items || itemsOf(wb, text);
    const marked = marksOf(items, text, marks);
    const fragment = document.createDocumentFragment();
    const nodes = new Array(items.length);
    let run = null, runMark = undefined, runText = '';
    const flush = () => {
      if (!run) return;
      run.node.data = runText;
      run = null;
      runText = '';
    };
    for (let i = 0; i < items.length; i++) {
      const item = items[i];
      if (isToken(item.kind)) {
        flush();
        const words = tokenWords(item, text);
        const token = document.createElement('span');
        token.className = `token ${item.kind}` + (marked[i] ? ` problem ${marked[i]}` : '');
        token.contentEditable = 'false';
        token.title = words.title;
        token.textContent = words.label + (editing && item.kind === 'break' ? '\n' : '');
        if (item.kind === 'break' && !editing) token.setAttribute('aria-label', words.title);
        fragment.append(token);
        nodes[i] = {node: token, at: 0};
        continue;
      }
      if (!run || runMark !== marked[i]) {
        flush();
        const node = document.createTextNode('');
        runMark = marked[i];
        if (runMark) {
          const mark = document.createElement('mark');
          mark.className = `problem ${runMark}`;
          mark.append(node);
          fragment.append(mark);
        } else {
          fragment.append(node);
        }
        run = {node};
      }
      nodes[i] = {node: run.node, at: runText.length};
      runText += plainOf(item, text);
    }
    flush();
    // A last line break shows its empty line only with something after it.
    if (editing && items.length > 0 && items[items.length - 1].kind === 'break') {
      const end = document.createElement('br');
      end.className = 'end';
      fragment.append(end);
    }
    element.replaceChildren(fragment);
    return nodes;
  }

  // The editable field of one entry. `options`: {label, onChange(text) (the
  // marks of the text as it is now), onKey(event) (true when it took the key)}.
  class Editor {
    constructor(wb, options) {
      this.wb = wb;
      this.options = options;
      this.element = document.createElement('div');
      this.element.className = 'entry-editor';
      this.element.contentEditable = 'true';
      this.element.spellcheck = false;
      this.element.setAttribute('role', 'textbox');
      this.element.setAttribute('aria-multiline', 'true');
      this.element.setAttribute('aria-label', options.label);
      this.text = '';
      this.items = [];
      this.nodes = [];
      this.marks = [];
      this.undone = [];
      this.done = [];
      this.element.addEventListener('beforeinput', (e) => this.beforeInput(e));
      this.element.addEventListener('compositionend', () => this.readBack());
      this.element.addEventListener('keydown', (e) => this.keyDown(e));
      this.element.addEventListener('copy', (e) => this.copy(e, false));
      // Where the caret was when the field lost the focus (to a tool's button).
      this.element.addEventListener('blur', () => { this.left = this.selectionIndexes(); });
      this.element.addEventListener('cut', (e) => this.copy(e, true));
    }

    // Shows `text` with `marks`, keeping the caret where it was in the text.
    show(text, marks) {
      this.left = null;
      const caret = this.element.contains(document.activeElement) || document.activeElement === this.element
        ? this.caretOffset() : null;
      this.text = text;
      this.marks = marks || [];
      this.items = itemsOf(this.wb, text);
      this.draw(caret);
    }

    draw(caretOffset) {
      this.nodes = render(this.element, this.wb, this.text, {items: this.items, marks: this.marks, editing: true});
      if (caretOffset !== null && caretOffset !== undefined) this.placeCaret(this.indexAtOffset(caretOffset));
    }

    // The first item that starts at `offset` or after it.
    indexAtOffset(offset) {
      const found = this.items.findIndex((item) => item.start >= offset);
      return found < 0 ? this.items.length : found;
    }

    offsetOfIndex(index) {
      return index < this.items.length ? this.items[index].start : this.text.length;
    }

    caretOffset() {
      const range = this.selectionIndexes();
      return range ? this.offsetOfIndex(range[1]) : this.text.length;
    }

    // The item index of a point of the DOM; `after` rounds a point inside
    // a token to its end.
    indexOfPoint(container, offset, after) {
      const root = this.element;
      if (container !== root && !root.contains(container)) return null;
      // Inside a token: before or after it.
      for (let node = container; node && node !== root; node = node.parentNode) {
        if (node.nodeType === 1 && node.classList.contains('token')) {
          const i = this.nodes.findIndex((n) => n.node === node);
          const inside = container === node ? offset > 0 : true;
          return after && inside ? i + 1 : i;
        }
      }
      if (container.nodeType === 3) {
        let index = -1;
        for (let i = 0; i < this.nodes.length; i++) {
          if (this.nodes[i].node !== container) continue;
          if (index < 0) index = i;
          if (this.nodes[i].at < offset) index = i + 1;
        }
        if (index >= 0) return index;
        return this.indexBefore(container);
      }
      // Between the children of an element: before the child at `offset`.
      const child = container.childNodes[offset];
      return child ? this.indexBefore(child) : this.indexAfter(container);
    }

    // The index of the first item at `node` or after it in the document.
    indexBefore(node) {
      for (let i = 0; i < this.nodes.length; i++) {
        const at = this.nodes[i].node;
        if (at === node || node.contains(at)) return i;
        if (node.compareDocumentPosition(at) & Node.DOCUMENT_POSITION_FOLLOWING) return i;
      }
      return this.items.length;
    }

    indexAfter(node) {
      if (node === this.element) return this.items.length;
      for (let i = 0; i < this.nodes.length; i++) {
        const at = this.nodes[i].node;
        if (!node.contains(at) && (node.compareDocumentPosition(at) & Node.DOCUMENT_POSITION_FOLLOWING)) return i;
      }
      return this.items.length;
    }

    selectionIndexes() {
      const selection = document.getSelection();
      if (!selection || selection.rangeCount === 0) return null;
      const range = selection.getRangeAt(0);
      return this.rangeIndexes(range);
    }

    rangeIndexes(range) {
      const start = this.indexOfPoint(range.startContainer, range.startOffset, false);
      const end = this.indexOfPoint(range.endContainer, range.endOffset, !range.collapsed);
      if (start === null || end === null) return null;
      return [Math.min(start, end), Math.max(start, end)];
    }

    placeCaret(index) {
      const range = document.createRange();
      const nodes = this.nodes, items = this.items;
      if (index > 0 && !isToken(items[index - 1].kind)) {
        const before = nodes[index - 1];
        range.setStart(before.node, before.at + plainOf(items[index - 1], this.text).length);
      } else if (index < items.length && !isToken(items[index].kind)) {
        range.setStart(nodes[index].node, nodes[index].at);
      } else if (index < items.length) {
        range.setStartBefore(nodes[index].node);
      } else if (index > 0) {
        range.setStartAfter(nodes[index - 1].node);
      } else {
        range.setStart(this.element, 0);
      }
      range.collapse(true);
      const selection = document.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
    }

    // Replaces the items [from, to) with the text `inserted`; the caret
    // goes after it.
    replace(from, to, inserted) {
      const start = this.offsetOfIndex(from), end = this.offsetOfIndex(to);
      if (start === end && inserted === '') return;
      this.done.push({text: this.text, caret: start});
      if (this.done.length > kUndoKept) this.done.shift();
      this.undone = [];
      this.commit(this.text.slice(0, start) + inserted + this.text.slice(end), start + inserted.length);
    }

    // The field holds `text` now: the caller checks it and gives its marks.
    commit(text, caretOffset) {
      this.text = text;
      this.items = itemsOf(this.wb, text);
      this.marks = this.options.onChange(text) || [];
      this.draw(caretOffset);
    }

    // Puts `inserted` (the text itself) at the caret, as a button does: where
    // the caret was when the field lost the focus, or at the end.
    insert(inserted) {
      const end = [this.items.length, this.items.length];
      const focused = document.activeElement === this.element;
      const range = (focused && this.selectionIndexes()) || (this.left && this.left[1] <= this.items.length ? this.left : end);
      this.element.focus();
      this.replace(range[0], range[1], inserted);
    }

    undo(back) {
      const from = back ? this.done : this.undone, to = back ? this.undone : this.done;
      const state = from.pop();
      if (!state) return;
      to.push({text: this.text, caret: this.caretOffset()});
      this.commit(state.text, state.caret);
    }

    // What a clipboard or a drop gives, as text.
    static droppedText(wb, transfer) {
      if (!transfer) return '';
      const own = transfer.getData(kClipboardType);
      if (own) return own;
      return wb.plainToText(transfer.getData('text/plain').replace(/\r\n?/g, '\n'));
    }

    beforeInput(e) {
      const type = e.inputType;
      if (type === 'insertCompositionText') return;  // the browser types it; compositionend reads it
      e.preventDefault();
      let range = null;
      const targets = e.getTargetRanges ? e.getTargetRanges() : [];
      if (targets.length > 0) range = this.rangeIndexes(targets[0]);
      if (!range) range = this.selectionIndexes() || [this.items.length, this.items.length];
      let [from, to] = range;
      if (type.startsWith('delete')) {
        if (from === to) {
          if (/Backward/.test(type)) from = Math.max(0, from - 1);
          else to = Math.min(this.items.length, to + 1);
        }
        this.replace(from, to, '');
      } else if (type === 'insertText' || type === 'insertReplacementText') {
        const typed = e.data !== null ? e.data : (e.dataTransfer ? e.dataTransfer.getData('text/plain') : '');
        this.replace(from, to, this.wb.plainToText(typed));
      } else if (type === 'insertLineBreak') {
        this.replace(from, to, this.wb.plainToText('\n'));
      } else if (type === 'insertFromPaste' || type === 'insertFromDrop' || type === 'insertFromYank') {
        this.replace(from, to, Editor.droppedText(this.wb, e.dataTransfer));
      } else if (type === 'historyUndo' || type === 'historyRedo') {
        this.undo(type === 'historyUndo');
      }
      // Paragraphs (Enter is the list's key), formatting and the rest: nothing.
    }

    // After a composition the field holds what the browser typed: read back.
    readBack() {
      let text = '', plain = '';
      const walk = (node) => {
        for (const child of node.childNodes) {
          if (child.nodeType === 3) {
            plain += child.data;
          } else if (child.nodeType === 1 && child.classList.contains('token')) {
            const i = this.nodes.findIndex((n) => n.node === child);
            text += this.wb.plainToText(plain);
            plain = '';
            if (i >= 0) text += this.text.slice(this.items[i].start, this.items[i].end);
          } else if (child.nodeType === 1 && child.tagName !== 'BR') {
            walk(child);
          }
        }
      };
      const caret = this.selectionIndexes();
      walk(this.element);
      text += this.wb.plainToText(plain);
      if (text === this.text) return;
      this.done.push({text: this.text, caret: this.offsetOfIndex(caret ? caret[1] : this.items.length)});
      this.undone = [];
      // The caret stays as far from the end as it was.
      const fromEnd = caret ? this.text.length - this.offsetOfIndex(caret[1]) : 0;
      this.commit(text, Math.max(0, text.length - fromEnd));
    }

    keyDown(e) {
      if (e.isComposing) return;
      if (this.options.onKey && this.options.onKey(e)) {
        e.preventDefault();
        return;
      }
      const key = e.key.toLowerCase();
      if ((e.ctrlKey || e.metaKey) && !e.altKey && (key === 'z' || key === 'y')) {
        e.preventDefault();
        this.undo(key === 'z' && !e.shiftKey);
      }
    }

    copy(e, cut) {
      const range = this.selectionIndexes();
      if (!range || range[0] === range[1]) return;
      e.preventDefault();
      putOnClipboard(e, this.items.slice(range[0], range[1]), this.text);
      if (cut) this.replace(range[0], range[1], '');
    }
  }

  function putOnClipboard(e, items, text) {
    if (items.length === 0) return;
    e.clipboardData.setData(kClipboardType, text.slice(items[0].start, items[items.length - 1].end));
    e.clipboardData.setData('text/plain', plainText(items, text));
  }

  // A read-only text (the original's) whose copies keep its escapes for a
  // field of this page.
  function view(element, wb, text, marks) {
    const items = itemsOf(wb, text);
    const nodes = render(element, wb, text, {items, marks, editing: true});
    element.oncopy = (e) => {
      const selection = document.getSelection();
      if (!selection || selection.rangeCount === 0) return;
      const range = selection.getRangeAt(0);
      const inside = items.filter((item, i) => range.intersectsNode(nodes[i].node) &&
        (isToken(item.kind) || (nodes[i].node === range.startContainer ? nodes[i].at >= range.startOffset : true) &&
         (nodes[i].node === range.endContainer ? nodes[i].at < range.endOffset : true)));
      if (inside.length === 0) return;
      e.preventDefault();
      putOnClipboard(e, inside, text);
    };
  }

  return {itemsOf, render, view, plainText, Editor, kBreakMark, tokenWords, isToken};
})();
