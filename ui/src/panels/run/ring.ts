// The run log keeps the newest lines only: a fixed ring, so a build that prints for hours holds the
// same memory as one that printed 50,000 lines.

export interface LogLine {
  id: number; // counts every line ever pushed: a stable key for the list
  text: string;
  stopped?: true; // the mark put where the tool's output ended
  skipped?: number; // stands in for this many lines the page never got
}

export const LOG_CAPACITY = 50_000;
export const STOPPED_MARK = 'stopped';

export class LogRing {
  private items: (LogLine | undefined)[];
  private head = 0; // index of the oldest line
  private count = 0;
  private next = 0;
  private evicted = 0;

  constructor(readonly capacity = LOG_CAPACITY) {
    this.items = new Array(capacity);
  }

  get length(): number {
    return this.count;
  }

  /** Kept lines pushed out of the front by newer ones: a line kept at i was at i + evicted before. */
  get dropped(): number {
    return this.evicted;
  }

  /** Lines pushed over the ring's life, the dropped ones included. */
  get pushed(): number {
    return this.next;
  }

  push(text: string, stopped = false): void {
    this.put(stopped ? { id: this.next++, text, stopped: true } : { id: this.next++, text });
  }

  private put(line: LogLine): void {
    if (this.count < this.capacity) {
      this.items[(this.head + this.count) % this.capacity] = line;
      this.count++;
    } else {
      this.items[this.head] = line;
      this.head = (this.head + 1) % this.capacity;
      this.evicted++;
    }
  }

  /**
   * Marks where n lines were dropped before they reached the page (they were older than it keeps):
   * one line saying so stands in for them, and they count as pushed.
   */
  skip(n: number, text: string): void {
    if (n <= 0) return;
    this.put({ id: this.next, text, skipped: n });
    this.next += n;
  }

  at(i: number): LogLine | undefined {
    return i < 0 || i >= this.count ? undefined : this.items[(this.head + i) % this.capacity];
  }

  /** The kept lines, oldest first. */
  toArray(): LogLine[] {
    const out = new Array<LogLine>(this.count);
    for (let i = 0; i < this.count; i++) out[i] = this.items[(this.head + i) % this.capacity]!;
    return out;
  }

  /** The kept lines as one text, for the clipboard. */
  text(): string {
    return this.toArray()
      .map((l) => (l.stopped ? STOPPED_MARK : l.text))
      .join('\n');
  }

  clear(): void {
    this.items = new Array(this.capacity);
    this.head = 0;
    this.count = 0;
  }
}
