// A control that disappears or turns disabled under the keyboard focus drops it on the page's body,
// where a keyboard user has lost their place.
import { tick } from 'svelte';

/** Whether the focus is on nothing, or on a button that turned disabled. */
export function focusDropped(): boolean {
  const at = document.activeElement;
  return at === null || at === document.body || (at instanceof HTMLButtonElement && at.disabled);
}

/** Once the page has updated, moves the focus with `focus` if it was dropped. */
export async function refocusIfDropped(focus: () => void): Promise<void> {
  await tick();
  if (focusDropped()) focus();
}
