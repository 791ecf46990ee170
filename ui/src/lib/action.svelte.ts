// One user action that calls native code: its error text for the control's alert, and after 200 ms
// a progress state that disables its trigger.
import { untrack } from 'svelte';
import { errorText } from './native';

export const SLOW_MS = 200;

export class Action {
  busy = $state(false);
  slow = $state(false);
  error = $state('');

  // Runs from event handlers and effects alike; what it reads never makes an effect run again.
  async run<T>(work: () => Promise<T>): Promise<T | undefined> {
    if (untrack(() => this.busy)) return undefined;
    this.busy = true;
    this.error = '';
    const timer = setTimeout(() => (this.slow = true), SLOW_MS);
    try {
      return await untrack(work);
    } catch (e) {
      this.error = errorText(e);
      return undefined;
    } finally {
      clearTimeout(timer);
      this.busy = false;
      this.slow = false;
    }
  }

  clear(): void {
    this.error = '';
  }
}
