// Copying text out of the page: the clipboard interface, or the older copy command where it is not
// offered or refuses. Either way the focus stays where it was.

/** Puts text on the clipboard; rejects with `failure` when neither way took it. */
export async function copyText(text: string, failure = 'Could not copy to the clipboard'): Promise<void> {
  if (navigator.clipboard?.writeText) {
    try {
      await navigator.clipboard.writeText(text);
      return;
    } catch {
      // fall through to the copy command
    }
  }
  const box = document.createElement('textarea');
  box.value = text;
  box.setAttribute('readonly', '');
  box.style.cssText = 'position:fixed;left:-9999px;top:0';
  const before = document.activeElement as HTMLElement | null;
  document.body.append(box);
  box.select();
  let ok = false;
  try {
    ok = document.execCommand('copy');
  } catch {
    ok = false;
  }
  box.remove();
  before?.focus();
  if (!ok) throw failure;
}
