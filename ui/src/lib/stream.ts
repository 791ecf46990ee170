// Streamed text grows at its end. Its top-level blocks that are complete are rendered once and never
// touched again; only the open last block is rendered anew. A block counts as complete once a blank
// line and the start of another block follow it, because only then can nothing added later join it
// or change what it is. The nodes go straight into the host, so a finished text shows exactly what
// rendering it whole shows. An update renders at most about a budget of new text, so a burst of
// text is shown over several frames instead of stalling one.
import type { Token, Tokens } from 'marked';
import { enhance, holdsMarkup, lexBlocks, renderBlocks, type Links } from './markdown';

export interface Engine {
  lex(src: string, links: Links): Token[] & { links: Links };
  render(tokens: Token[]): DocumentFragment;
}

const MARKDOWN: Engine = { lex: lexBlocks, render: renderBlocks };

// An open block longer than this is parsed and rendered again only once it has grown by a quarter
// (or the text stopped growing), so one endless block does not make every update redo all of it.
const LARGE_OPEN = 16384;
const GROWTH = 1.25;

const BLANK_LINE = /\n[ \t]*\n/g;
const ENDS_BLANK = /\n[ \t]*\n/;

interface Part {
  source: string;
  nodes: Node[];
}

export class StreamView {
  private raw = '';
  private text = '';
  private settled = 0; // text before this is shown by parts and final
  private parts: Part[] = [];
  private settledLinks: Links = {};
  private shownLinks: Links = {};
  private tail: Node[] = [];
  private tailSource: string | null = '';
  private tailEnhanced = false;
  private probed = 0; // the open text up to here holds no complete block
  private seen = 0; // the length of the text the last update was given
  /** The last update put work off until the text stops growing or grows more: call on a later frame. */
  deferred = false;

  constructor(
    private readonly host: HTMLElement,
    private readonly engine: Engine = MARKDOWN,
  ) {}

  /**
   * Shows text, which usually extends the text shown before, rendering at most about budget new
   * characters. True when some of it is still to be shown (call again, on a later frame when
   * `deferred`).
   */
  update(raw: string, budget = Infinity): boolean {
    this.deferred = false;
    const grew = raw.length > this.seen;
    this.seen = raw.length;
    // Within a frame the same text comes again and again: it is looked at once.
    if (raw !== this.raw) {
      const text = raw.includes('\r') ? raw.replace(/\r\n?/g, '\n') : raw;
      if (!text.startsWith(this.text.slice(0, this.settled))) this.reset();
      this.raw = raw;
      this.text = text;
    } else if (this.tailSource !== null) return false;
    const text = this.text;
    const rest = text.slice(this.settled);

    // A burst is taken a window at a time, cut at a blank line.
    const want = Math.max(budget, Math.ceil(this.probed * GROWTH));
    let end = rest.length;
    if (rest.length > want) {
      BLANK_LINE.lastIndex = want;
      const m = BLANK_LINE.exec(rest);
      if (m) end = m.index + m[0].length;
    }
    const windowed = end < rest.length;
    if (!windowed && grew && rest.length > LARGE_OPEN && rest.length < this.probed * GROWTH) {
      this.deferred = true;
      this.tailSource = null;
      return true;
    }

    const src = rest.slice(0, end);
    const tokens = this.engine.lex(src, this.settledLinks);
    const { cut, count } = lastBoundary(src, tokens);
    this.probed = cut > 0 ? 0 : src.length;
    if (cut > 0) {
      this.clearTail();
      const done = tokens.slice(0, count);
      for (const t of done) {
        if (t.type !== 'def') continue;
        const d = t as Tokens.Def;
        if (!Object.hasOwn(this.settledLinks, d.tag)) this.settledLinks[d.tag] = { href: d.href, title: d.title };
      }
      this.append(src.slice(0, cut), done);
      this.settled += cut;
    }
    this.relink(tokens.links);
    if (windowed) {
      this.tailSource = null; // the open block waits until the complete ones are shown
      return true;
    }

    const source = src.slice(Math.max(cut, 0));
    if (source === this.tailSource) return false;
    this.clearTail();
    this.tailSource = source;
    if (source.trim() === '') return false;
    const fragment = this.engine.render(tokens.slice(Math.max(count, 0)));
    this.tail = [...fragment.childNodes];
    this.host.append(fragment);
    return false;
  }

  /** Number of elements shown (for tests and measurements). */
  get paragraphs(): number {
    return this.host.childElementCount;
  }

  /** The text is complete: its last block, open until now, gets its diagrams and formulas drawn. */
  finish(): void {
    if (this.tailEnhanced) return;
    this.tailEnhanced = true;
    enhance(this.tail);
  }

  private append(source: string, tokens: Token[]): void {
    const fragment = this.engine.render(tokens);
    const part = { source, nodes: [...fragment.childNodes] };
    enhance(part.nodes);
    this.parts.push(part);
    this.host.insertBefore(fragment, this.tail[0] ?? null);
  }

  // A link definition applies to the whole text, also to the blocks above it: those that may refer
  // to one are rendered again when the definitions change.
  private relink(links: Links): void {
    const same = Object.keys(links).length === Object.keys(this.shownLinks).length &&
      Object.entries(links).every(([k, v]) => this.shownLinks[k]?.href === v.href && this.shownLinks[k]?.title === v.title);
    if (same) return;
    this.shownLinks = { ...links };
    for (const part of this.parts) {
      if (!part.source.includes('[')) continue;
      const fragment = this.engine.render(this.engine.lex(part.source, links));
      const nodes = [...fragment.childNodes];
      const first = part.nodes[0];
      if (first) this.host.insertBefore(fragment, first);
      for (const n of part.nodes) n.parentNode?.removeChild(n);
      part.nodes = nodes;
      enhance(nodes);
    }
  }

  private clearTail(): void {
    for (const n of this.tail) n.parentNode?.removeChild(n);
    this.tail = [];
    this.tailEnhanced = false;
  }

  private reset(): void {
    this.host.replaceChildren();
    this.settled = 0;
    this.parts = [];
    this.settledLinks = {};
    this.shownLinks = {};
    this.tail = [];
    this.tailEnhanced = false;
    this.tailSource = '';
    this.probed = 0;
    this.text = '';
    this.raw = '';
  }
}

/**
 * Where the complete blocks of src end: after the last blank line that the lexer put between two
 * blocks, when what follows can no longer join the block before: after a list (which a later "2."
 * would continue) that is once the next block's first line is whole. Nothing after raw HTML is
 * complete. cut is a position in src, count the number of tokens before it; -1 for none.
 */
export function lastBoundary(src: string, tokens: Token[]): { cut: number; count: number } {
  let pos = 0;
  let cut = -1;
  let count = -1;
  for (let i = 0; i < tokens.length; i++) {
    const t = tokens[i];
    const start = pos;
    pos += t.raw.length;
    // An element written in the text may stay open across blank lines and hold what follows.
    if (holdsMarkup(t)) break;
    if (t.type !== 'space' || i === 0 || i + 1 >= tokens.length) continue;
    if (!ENDS_BLANK.test(src.slice(Math.max(0, start - 1), pos))) continue;
    const before = tokens[i - 1].type;
    if (before !== 'list' || src.indexOf('\n', pos) >= 0) {
      cut = pos;
      count = i + 1;
    }
  }
  return { cut, count };
}
