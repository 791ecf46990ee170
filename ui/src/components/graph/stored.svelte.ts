// A project's drawing as the map and screen panels load it: the stored one, else one built now (the
// project's first visit), kept per project path for the session so coming back draws at once.
import { Action, LatestAction } from '../../lib/action.svelte';
import { activeProject } from '../../lib/workspace.svelte';

export class StoredElseBuilt<T> {
  value = $state.raw<T | null>(null);
  /**
   * No drawing yet, but one is on its way (read, or built when none is stored) until it shows or
   * fails: the panel can stand as it will with it meanwhile.
   */
  arriving = $state(false);
  readonly load = new LatestAction();
  // One build at a time: its button takes no clicks while one runs.
  readonly build = new Action();

  constructor(
    private readonly cache: Map<string, T>,
    private readonly read: (path: string) => Promise<T | null>,
    private readonly make: (path: string) => Promise<T>,
    private readonly mark: string,
  ) {}

  open(path: string): void {
    const mine = ++this.showing; // a drawing read for the project before is not shown now
    const cached = this.cache.get(path);
    this.value = cached ?? null;
    this.arriving = !cached;
    if (cached) return;
    void this.load.run(async () => (await this.read(path)) ?? null).then((got) => {
      if (mine !== this.showing) return;
      if (got === undefined || activeProject()?.path !== path) this.arriving = false;
      else if (got) this.show(path, got);
      else void this.rebuild(path);
    });
  }

  // True when the new drawing is shown (the project is still the open one).
  async rebuild(path: string): Promise<boolean> {
    const mine = this.showing;
    if (!this.value) this.arriving = true;
    // A project opened while another one's build runs is built after it, rather than left without.
    while (this.build.busy) {
      await this.running;
      if (activeProject()?.path !== path) {
        if (mine === this.showing) this.arriving = false;
        return false;
      }
    }
    const run = this.build.run(() => this.make(path));
    this.running = run.then(() => undefined);
    const got = await run;
    if (!got) {
      if (mine === this.showing) this.arriving = false;
      return false;
    }
    if (activeProject()?.path !== path) {
      // Built for a project no longer open: kept, so coming back to it shows this one.
      this.cache.set(path, got);
      if (mine === this.showing) this.arriving = false;
      return false;
    }
    this.show(path, got);
    return true;
  }

  private running: Promise<void> = Promise.resolve();

  private showing = 0;
  private show(path: string, value: T): void {
    performance.mark(this.mark);
    this.cache.set(path, value);
    // Shown at the start of a frame: making the drawing and the engine's layout and paint of it
    // then share that frame. From the reply's task they made two slow frames, the task's and the next.
    const mine = ++this.showing;
    requestAnimationFrame(() => {
      if (mine !== this.showing) return;
      this.arriving = false;
      if (activeProject()?.path === path) this.value = value;
    });
  }
}
