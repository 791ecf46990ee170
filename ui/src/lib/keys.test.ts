// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { isTab } from './keys';

describe('isTab', () => {
  it('knows Tab and Shift+Tab as the web view reports them, and nothing else', () => {
    const cases: [KeyboardEventInit, boolean][] = [
      [{ key: 'Tab', code: 'Tab' }, true],
      [{ key: 'Tab', code: 'Tab', shiftKey: true }, true],
      // Shift+Tab typed on the keyboard under X.
      [{ key: 'Unidentified', code: 'Tab', shiftKey: true }, true],
      [{ key: 'Unidentified', code: 'KeyA' }, false],
      [{ key: 'Enter', code: 'Enter' }, false],
      // A layout that puts another key where Tab is.
      [{ key: 'q', code: 'Tab' }, false],
    ];
    for (const [init, want] of cases) expect(isTab(new KeyboardEvent('keydown', init)), JSON.stringify(init)).toBe(want);
  });
});
