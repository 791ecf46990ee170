// Arrow keys, Home and End move focus between the items of a list (elements marked data-item).
export function moveInList(e: KeyboardEvent, list: HTMLElement | null | undefined): boolean {
  if (!list || !['ArrowDown', 'ArrowUp', 'Home', 'End'].includes(e.key)) return false;
  const items = [...list.querySelectorAll<HTMLElement>('[data-item]')];
  if (items.length === 0) return false;
  const at = items.findIndex((el) => el === document.activeElement || el.contains(document.activeElement));
  let next = at;
  if (e.key === 'Home') next = 0;
  else if (e.key === 'End') next = items.length - 1;
  else next = Math.min(items.length - 1, Math.max(0, at + (e.key === 'ArrowDown' ? 1 : -1)));
  e.preventDefault();
  items[next]?.focus();
  return true;
}

// Tab, forwards or back. The web view reports Shift+Tab from the keyboard (the X key ISO_Left_Tab)
// with the key "Unidentified"; only its code says Tab.
export function isTab(e: KeyboardEvent): boolean {
  return e.key === 'Tab' || (e.key === 'Unidentified' && e.code === 'Tab');
}

// A key pressed while an input method composes text (choosing or confirming a candidate with Enter,
// cancelling it with Esc, moving through candidates with the arrows) is the input method's. WebKit
// marks the key that ends a composition only by its key code, 229.
export function composing(e: KeyboardEvent): boolean {
  return e.isComposing || e.keyCode === 229;
}

// Enter in a one-line field of a form submits it. A browser does that by itself only when the form
// has a submit button or a single such field; ours have neither (their buttons run an Action).
export function enterSubmits(e: KeyboardEvent, submit: () => void): boolean {
  const t = e.target;
  if (e.key !== 'Enter' || e.shiftKey || e.ctrlKey || e.altKey || e.metaKey || composing(e)) return false;
  // A text area marked data-one-line holds one value that may span lines: Shift+Enter breaks the line.
  const oneLineArea = t instanceof HTMLTextAreaElement && t.dataset.oneLine !== undefined;
  if (!oneLineArea && (!(t instanceof HTMLInputElement) || ['checkbox', 'radio', 'button', 'submit', 'reset', 'file', 'color', 'range'].includes(t.type)))
    return false;
  e.preventDefault();
  submit();
  return true;
}
