// When a log shows its new lines. A trickle shows each line on the next frame. A flood (more
// than a screenful of lines within one calm period) is drawn at most once per calm period, as a
// terminal does: lines that come faster than anyone can read them would otherwise repaint the
// whole log area every frame, and without compositing that repaint costs more than a frame.
// The flood's last lines still show within one calm period: every pending line has a draw due.
// The period follows what a draw costs here: the frame after it, which holds its paint.
// What sits beside the log and follows it (the count of lines kept) changes a frame after the
// rows, never in the same one: without compositing, a frame that lays out two separate parts of
// the page lays out and repaints the whole window, while each part alone repaints only itself.

/** The shortest wait between a flood's draws, and the longest. */
export const CALM_MS = 400;
export const CALM_MAX_MS = 1000;
/** A draw may cost one frame in this many: slow frames stay a few per cent of all. */
const FRAMES_PER_DRAW = 20;
/** More lines than this within one calm period is a flood: more than a screen of the log holds. */
export const FLOOD_LINES = 60;

export interface PaceClock {
  now(): number;
  frame(cb: () => void): void;
  after(ms: number, cb: () => void): number;
  cancel(timer: number): void;
}

const browserClock: PaceClock = {
  now: () => performance.now(),
  frame: (cb) => void requestAnimationFrame(() => cb()),
  after: (ms, cb) => window.setTimeout(cb, ms),
  cancel: (t) => window.clearTimeout(t),
};

export class LogPace {
  private lastDraw = -Infinity;
  private windowStart = -Infinity;
  private windowLines = 0;
  private flooding = false;
  private due: 'frame' | 'timer' | null = null;
  private timer = 0;
  private wait = CALM_MS;

  constructor(
    private readonly draw: () => void,
    /** Called a frame after the one that paints a draw, unless another draw is due in it. */
    private readonly drawn: () => void = () => {},
    private readonly clock: PaceClock = browserClock,
    readonly flood = FLOOD_LINES,
  ) {}

  /** Whether lines are coming as a flood: drawn at the calm rate. */
  get calmed(): boolean {
    return this.flooding;
  }

  /** How long a flood waits between draws now. */
  get calm(): number {
    return this.wait;
  }

  /** n new lines are in the log. */
  lines(n: number): void {
    const now = this.clock.now();
    if (now - this.windowStart >= CALM_MS) {
      // The period just ended says whether the flood goes on; after a quiet period it is over.
      this.flooding = this.windowLines > this.flood && now - this.windowStart < 2 * CALM_MS;
      this.windowStart = now;
      this.windowLines = 0;
    }
    this.windowLines += n;
    if (this.windowLines > this.flood) this.flooding = true;
    if (this.due) return;
    const wait = this.flooding ? this.lastDraw + this.calm - now : 0;
    if (wait > 0) {
      this.due = 'timer';
      this.timer = this.clock.after(wait, this.fire);
    } else this.onFrame();
  }

  /** Draws what is waiting on the next frame: the output ended, or the user wants to see it now. */
  flush(): void {
    if (this.due === 'frame') return;
    if (this.due === 'timer') this.clock.cancel(this.timer);
    this.onFrame();
  }

  private onFrame(): void {
    this.due = 'frame';
    this.clock.frame(this.fire);
  }

  private readonly fire = (): void => {
    const inFrame = this.due === 'frame';
    this.due = null;
    this.lastDraw = this.clock.now();
    this.draw();
    const flooding = this.flooding;
    // The frame that paints the draw: this one when drawn in a frame, else the next one.
    const painting = () => {
      const from = this.clock.now();
      this.clock.frame(() => {
        if (flooding) {
          const cost = this.clock.now() - from;
          this.wait = Math.min(CALM_MAX_MS, Math.max(CALM_MS, cost * FRAMES_PER_DRAW));
        }
        // A draw due in this frame calls it in its own turn.
        if (this.due !== 'frame') this.drawn();
      });
    };
    if (inFrame) painting();
    else this.clock.frame(painting);
  };
}
