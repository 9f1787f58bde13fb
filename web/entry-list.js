// A list of many rows of which only those in view are in the page: every
// row has one height but the active one, which is open (its texts whole,
// its field, its text box) and as tall as it needs to be. Rows are drawn
// by the caller; the list places them, moves the active row with the keys
// and keeps it in view.
'use strict';

class EntryList {
  // `options`: {label, drawRow(position, element, active), onActive(position),
  // onKey(event, position) (true when it took the key)}.
  constructor(viewport, options) {
    this.viewport = viewport;
    this.options = options;
    this.count = 0;
    this.active = -1;
    this.rowHeight = 0;
    this.activeHeight = 0;
    this.rows = new Map();  // position -> element
    this.inner = document.createElement('div');
    this.inner.className = 'entry-rows';
    this.inner.setAttribute('role', 'list');
    this.inner.setAttribute('aria-label', options.label);
    viewport.append(this.inner);
    this.drawing = false;
    viewport.addEventListener('scroll', () => this.schedule());
    viewport.addEventListener('keydown', (e) => this.keyDown(e));
    this.resized = new ResizeObserver(() => this.measure());
    this.resized.observe(viewport);
    this.activeResized = new ResizeObserver(() => {
      const row = this.rows.get(this.active);
      if (row && row.offsetHeight !== this.activeHeight && row.offsetHeight > 0) {
        this.activeHeight = row.offsetHeight;
        this.place();
      }
    });
  }

  // A row of the plain height, drawn once to measure it.
  measure() {
    if (this.count === 0) return;
    const probe = document.createElement('div');
    probe.className = 'entry';
    probe.style.visibility = 'hidden';
    probe.setAttribute('aria-hidden', 'true');
    this.inner.append(probe);
    this.options.drawRow(this.active === 0 && this.count > 1 ? 1 : 0, probe, false);
    const height = probe.offsetHeight;
    probe.remove();
    if (height > 0 && height !== this.rowHeight) {
      this.rowHeight = height;
      this.place();
    }
  }

  setCount(count, active) {
    this.count = count;
    this.active = Math.min(active, count - 1);
    for (const row of this.rows.values()) row.remove();
    this.rows.clear();
    this.activeHeight = 0;
    if (!this.rowHeight) this.measure();
    this.place();
  }

  top(position) {
    const extra = this.active >= 0 && position > this.active ? this.activeHeight - this.rowHeight : 0;
    return position * this.rowHeight + extra;
  }

  height() {
    return this.count * this.rowHeight + (this.active >= 0 ? this.activeHeight - this.rowHeight : 0);
  }

  positionAt(y) {
    if (this.active >= 0) {
      const activeTop = this.top(this.active);
      if (y >= activeTop && y < activeTop + this.activeHeight) return this.active;
      if (y >= activeTop + this.activeHeight) {
        return Math.min(this.count - 1, this.active + 1 + Math.floor((y - activeTop - this.activeHeight) / this.rowHeight));
      }
    }
    return Math.max(0, Math.min(this.count - 1, Math.floor(y / Math.max(1, this.rowHeight))));
  }

  schedule() {
    if (this.drawing) return;
    this.drawing = true;
    requestAnimationFrame(() => {
      this.drawing = false;
      this.place();
    });
  }

  // Draws the rows in view (and a few around them), and the active one.
  place() {
    const wanted = new Set();
    if (this.count > 0 && this.rowHeight > 0) {
      const first = this.positionAt(this.viewport.scrollTop);
      const last = this.positionAt(this.viewport.scrollTop + this.viewport.clientHeight);
      for (let p = Math.max(0, first - 4); p <= Math.min(this.count - 1, last + 4); p++) wanted.add(p);
    }
    if (this.active >= 0) wanted.add(this.active);
    for (const [position, row] of this.rows) {
      if (!wanted.has(position)) {
        if (row.contains(document.activeElement)) continue;  // the focus stays where it is
        row.remove();
        this.rows.delete(position);
      }
    }
    for (const position of [...wanted].sort((a, b) => a - b)) {
      let row = this.rows.get(position);
      if (!row) {
        row = document.createElement('div');
        this.rows.set(position, row);
        this.drawInto(position, row);
        this.inner.append(row);
      }
    }
    const activeRow = this.rows.get(this.active);
    if (activeRow && activeRow.offsetHeight > 0 && activeRow.offsetHeight !== this.activeHeight) {
      this.activeHeight = activeRow.offsetHeight;
    }
    for (const [position, row] of this.rows) row.style.transform = `translateY(${this.top(position)}px)`;
    this.inner.style.height = this.height() + 'px';
  }

  drawInto(position, row) {
    const active = position === this.active;
    row.className = 'entry' + (active ? ' active' : '');
    row.setAttribute('role', 'listitem');
    row.setAttribute('aria-setsize', String(this.count));
    row.setAttribute('aria-posinset', String(position + 1));
    row.tabIndex = active ? 0 : -1;
    row.dataset.position = String(position);
    this.options.drawRow(position, row, active);
    if (active) {
      this.activeResized.disconnect();
      this.activeResized.observe(row);
    }
  }

  // Draws the row at `position` again (its texts or state changed).
  redraw(position) {
    const row = this.rows.get(position);
    if (row) this.drawInto(position, row);
    this.place();
  }

  // Draws every row again; without `active`, all but the active one.
  redrawAll(active = true) {
    for (const [position, row] of this.rows) if (active || position !== this.active) this.drawInto(position, row);
    this.place();
  }

  // Makes `position` the active row, in view; `focus` gives it the focus.
  activate(position, focus) {
    if (this.count === 0) return;
    position = Math.max(0, Math.min(this.count - 1, position));
    const previous = this.active;
    this.active = position;
    if (previous !== position) {
      const old = this.rows.get(previous);
      if (old) this.drawInto(previous, old);
      const row = this.rows.get(position);
      if (row) this.drawInto(position, row);
      this.activeHeight = 0;
    }
    this.place();
    this.scrollIntoView(position);
    this.place();
    if (focus) this.rows.get(position).focus({preventScroll: true});
    if (previous !== position) this.options.onActive(position);
  }

  scrollIntoView(position) {
    const top = this.top(position);
    const height = position === this.active && this.activeHeight ? this.activeHeight : this.rowHeight;
    const view = this.viewport;
    if (top < view.scrollTop) view.scrollTop = top;
    else if (top + Math.min(height, view.clientHeight) > view.scrollTop + view.clientHeight) {
      view.scrollTop = top + Math.min(height, view.clientHeight) - view.clientHeight;
    }
  }

  rowElement(position) {
    return this.rows.get(position) || null;
  }

  keyDown(e) {
    const row = e.target.closest && e.target.closest('.entry');
    if (!row || row !== e.target) {
      // Keys inside a row's field or buttons are theirs, but for the caller's.
      if (row && this.options.onKey(e, Number(row.dataset.position))) e.preventDefault();
      return;
    }
    const position = Number(row.dataset.position);
    if (this.options.onKey(e, position)) {
      e.preventDefault();
      return;
    }
    const page = Math.max(1, Math.floor(this.viewport.clientHeight / Math.max(1, this.rowHeight)) - 1);
    const moves = {ArrowDown: 1, ArrowUp: -1, PageDown: page, PageUp: -page};
    let to = null;
    if (e.key in moves) to = position + moves[e.key];
    else if (e.key === 'Home') to = 0;
    else if (e.key === 'End') to = this.count - 1;
    if (to === null || e.altKey || e.ctrlKey || e.metaKey) return;
    e.preventDefault();
    this.activate(to, true);
  }
}
