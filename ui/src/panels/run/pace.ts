// When a log shows its new lines. A trickle shows each line on the next frame. A flood (more
// than a screenful of lines within one calm period) is drawn at most once per calm period, as a
// terminal does: lines that come faster than anyone can read them would otherwise repaint the
// whole log area every frame, and without compositing that repaint costs more than a frame.
// The flood's last lines still show within one calm period: every pending line has a draw due.
// A flood's draw is written a band of rows a frame, over a few frames: a frame's cost here follows
// the area it repaints, and the whole log area at once takes more than a frame.
// The period follows what a draw costs here: the frame after it, which holds its paint, once for
// each band, as every band's frame repaints about as much (a narrower band is hardly cheaper).
// What sits beside the log and follows it (the count of lines kept) changes a frame after the
// rows, never in the same one: without compositing, a frame that lays out two separate parts of
// the page lays out and repaints the whole window, while each part alone repaints only itself.

/** The shortest wait between a flood's draws, and the longest. */
export const CALM_MS = 400;
export const CALM_MAX_MS = 1000;
/** A draw's frames may be one frame in this many: slow frames stay a few per cent of all. */
const FRAMES_PER_DRAW = 20;
/** A frame at 60 Hz, with a little slack: a band's frame that takes longer is a slow one. */
const FRAME_MS = 17;
/** The frames a flood's draw is spread over, one band of the rows in each. */
export const FLOOD_PARTS = 3;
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
  private draws = 0;

  constructor(
    /** Writes part `part` of `parts` of a draw, one a frame; part 0 takes the lines as they are now. */
    private readonly draw: (part: number, parts: number) => void,
    /** Called a frame after the one that paints a draw's last part, unless another draw is due in it. */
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
    const flooding = this.flooding;
    const parts = flooding ? FLOOD_PARTS : 1;
    const draw = ++this.draws;
    this.draw(0, parts);
    // The frames that paint the draw, a part each: from this one when drawn in a frame, else the next one.
    const painting = () => {
      const from = this.clock.now();
      let part = 1;
      const next = () =>
        this.clock.frame(() => {
          if (draw !== this.draws) return; // a newer draw took over, and follows in its own turn
          if (part === 1 && flooding) {
            const cost = this.clock.now() - from;
            const slow = cost > FRAME_MS ? parts : 1; // a slow frame for each band
            this.wait = Math.min(CALM_MAX_MS, Math.max(CALM_MS, cost * slow * FRAMES_PER_DRAW));
          }
          if (part < parts) {
            this.draw(part++, parts);
            next();
          } else if (this.due !== 'frame') this.drawn(); // a draw due in this frame calls it in its own turn
        });
      next();
    };
    if (inFrame) painting();
    else this.clock.frame(painting);
  };
}
