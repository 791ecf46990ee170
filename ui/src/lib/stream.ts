// Streamed text grows at its end. Paragraphs that are complete are rendered once, together, and never
// touched again; only the open last paragraph is rendered anew. An update renders at most a budget of
// new text, so a burst of text is shown over several frames instead of stalling one.
import { enhance, renderMarkdownNodes } from './markdown';

// A paragraph that runs longer than this is cut at a line end, so one endless paragraph (or code
// block) does not make every update re-render all of it.
const MAX_OPEN_CHARS = 8192;

const FENCE = /^ {0,3}(`{3,}|~{3,})/;

interface Scan {
  pos: number; // text before pos is settled into paragraph elements
  fence: string | null; // the opening line of a code block still open at pos
}

export type Render = (markdown: string) => DocumentFragment;

export class StreamView {
  private settled: Scan = { pos: 0, fence: null };
  private text = '';
  private tail: HTMLElement | null = null;
  private tailSource: string | null = '';

  constructor(
    private readonly host: HTMLElement,
    private readonly render: Render = renderMarkdownNodes,
  ) {}

  /**
   * Shows text, which usually extends the text shown before, rendering at most about budget new
   * characters. True when some of it is still to be shown (call again on a later frame).
   */
  update(text: string, budget = Infinity): boolean {
    if (text === this.text && this.tailSource !== null) return false;
    if (!text.startsWith(this.text.slice(0, this.settled.pos))) this.reset();
    this.text = text;
    let scan = this.settled;
    for (;;) {
      const cut = nextCut(text, scan);
      if (!cut) break;
      scan = cut;
      if (scan.pos - this.settled.pos >= budget) break;
    }
    if (scan.pos > this.settled.pos) {
      this.settle(withFence(text.slice(this.settled.pos, scan.pos), this.settled.fence, scan.fence));
      this.settled = scan;
      if (nextCut(text, scan)) {
        this.tailSource = null; // the open paragraph waits until the complete ones are shown
        return true;
      }
    }
    const rest = text.slice(this.settled.pos);
    const source = this.settled.fence && rest !== '' ? `${this.settled.fence}\n${rest}` : rest;
    if (source === this.tailSource) return false;
    this.tailSource = source;
    if (source.trim() === '') {
      this.tail?.remove();
      this.tail = null;
      return false;
    }
    if (!this.tail) {
      this.tail = document.createElement('div');
      this.tail.className = 'para';
      this.host.append(this.tail);
    }
    this.tail.replaceChildren(this.render(source));
    return false;
  }

  /** Number of paragraph elements (for tests and measurements). */
  get paragraphs(): number {
    return this.host.childElementCount;
  }

  private settle(source: string): void {
    if (source.trim() === '') return;
    const el = document.createElement('div');
    el.className = 'para';
    el.append(this.render(source));
    if (this.tail) this.host.insertBefore(el, this.tail);
    else this.host.append(el);
    enhance(el);
  }

  private reset(): void {
    this.host.replaceChildren();
    this.settled = { pos: 0, fence: null };
    this.tail = null;
    this.tailSource = '';
    this.text = '';
  }
}

// A piece cut inside a code block is closed at its end, and the next piece reopens it.
function withFence(piece: string, openAtStart: string | null, openAtEnd: string | null): string {
  let s = openAtStart ? `${openAtStart}\n${piece}` : piece;
  if (openAtEnd) s = `${s.replace(/\n?$/, '\n')}${fenceMarker(openAtEnd)}\n`;
  return s;
}

function fenceMarker(opening: string): string {
  return FENCE.exec(opening)?.[1] ?? '```';
}

/**
 * The next place after from.pos where a paragraph ends: after a blank line outside a code block, or
 * at a line end once the open paragraph has grown past its limit. Only whole lines are looked at.
 */
export function nextCut(text: string, from: Scan): Scan | null {
  let fence = from.fence;
  let lineStart = from.pos;
  let hasContent = false;
  let lastLineEnd = -1;
  let fenceAtLastLineEnd: string | null = fence;
  while (lineStart < text.length) {
    const nl = text.indexOf('\n', lineStart);
    if (nl < 0) {
      // The last line may still grow; one that has run on too long is cut after its last space.
      if (!fence && text.length - from.pos > MAX_OPEN_CHARS) {
        const space = Math.max(text.lastIndexOf(' '), text.lastIndexOf('\t'));
        if (space >= lineStart && space + 1 - from.pos > 0) return { pos: space + 1, fence: null };
      }
      break;
    }
    const line = text.slice(lineStart, nl);
    const next = nl + 1;
    const m = FENCE.exec(line);
    if (fence) {
      if (m && m[1][0] === fenceMarker(fence)[0] && m[1].length >= fenceMarker(fence).length && line.trim() === m[1]) fence = null;
      hasContent = true;
    } else if (m) {
      fence = line;
      hasContent = true;
    } else if (line.trim() === '') {
      if (hasContent) return { pos: next, fence: null };
    } else {
      hasContent = true;
    }
    lastLineEnd = next;
    fenceAtLastLineEnd = fence;
    if (next - from.pos > MAX_OPEN_CHARS) return { pos: lastLineEnd, fence: fenceAtLastLineEnd };
    lineStart = next;
  }
  return null;
}
