// One user action that calls native code: its error text for the control's alert, and after 200 ms
// a progress state that disables its trigger.
import { untrack } from 'svelte';
import { errorText } from './native';

export const SLOW_MS = 200;

export class Action {
  busy = $state(false);
  slow = $state(false);
  error = $state('');
  private generation = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  // Runs from event handlers and effects alike; what it reads never makes an effect run again.
  async run<T>(work: () => Promise<T>): Promise<T | undefined> {
    if (untrack(() => this.busy)) return undefined;
    const mine = ++this.generation;
    this.busy = true;
    this.error = '';
    this.timer = setTimeout(() => (this.slow = true), SLOW_MS);
    try {
      const value = await untrack(work);
      return mine === this.generation ? value : undefined;
    } catch (e) {
      if (mine === this.generation) this.error = errorText(e);
      return undefined;
    } finally {
      if (mine === this.generation) this.settle();
    }
  }

  /**
   * Stops waiting for the call in progress: its answer or failure, when it comes, is dropped, and the
   * trigger takes clicks again. For a call whose inputs changed while it hung (a server that never answers).
   */
  abandon(): void {
    if (!untrack(() => this.busy)) return;
    this.generation++;
    this.settle();
  }

  clear(): void {
    this.error = '';
  }

  private settle(): void {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    this.busy = false;
    this.slow = false;
  }
}

/**
 * A load whose newest call wins: every call runs, and only the newest one's result or error is
 * kept (an earlier call answering late is dropped). For reads that follow a changing choice, such
 * as a model's capabilities while the user switches providers.
 */
export class LatestAction {
  busy = $state(false);
  slow = $state(false);
  error = $state('');
  private generation = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;

  /** The newest call's value; undefined for a call overtaken by a newer one, or one that failed. */
  async run<T>(work: () => Promise<T>): Promise<T | undefined> {
    const mine = ++this.generation;
    this.busy = true;
    this.error = '';
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => (this.slow = true), SLOW_MS);
    try {
      const value = await untrack(work);
      return mine === this.generation ? value : undefined;
    } catch (e) {
      if (mine === this.generation) this.error = errorText(e);
      return undefined;
    } finally {
      if (mine === this.generation) {
        if (this.timer) clearTimeout(this.timer);
        this.timer = null;
        this.busy = false;
        this.slow = false;
      }
    }
  }

  clear(): void {
    this.error = '';
  }
}

/**
 * A refresh asked for in bursts (each file an agent writes): while one runs, the asks meanwhile make
 * one more run after it, not one each, so a slow one (a large repository's status) is not queued many
 * times over on the program's one command thread.
 */
export function coalesced(work: () => Promise<unknown>): () => Promise<void> {
  let running: Promise<void> | null = null;
  let again = false;
  const start = (): Promise<void> => {
    running = (async () => {
      try {
        await work();
      } catch {
        // the work reports its own failure
      }
      running = null;
      if (again) {
        again = false;
        await start();
      }
    })();
    return running;
  };
  return () => {
    if (running) {
      again = true;
      return running;
    }
    return start();
  };
}
