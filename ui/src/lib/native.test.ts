import { describe, expect, it } from 'vitest';
import { errorText } from './native';

describe('errorText', () => {
  it('shows a string as it is, an object by its message, anything else as a generic notice', () => {
    const cases: [unknown, string][] = [
      ['Command memory_list not found', 'Command memory_list not found'],
      ['', ''],
      [{ message: 'database error: UNIQUE constraint failed' }, 'database error: UNIQUE constraint failed'],
      [{ message: 'C:\\path' }, 'C:\\path'],
      [{ message: 42 }, 'Unexpected error'],
      [{ error: 'x' }, 'Unexpected error'],
      [null, 'Unexpected error'],
      [undefined, 'Unexpected error'],
      [7, 'Unexpected error'],
      [['a'], 'Unexpected error'],
      [new Error('boom'), 'boom'],
    ];
    for (const [reason, text] of cases) expect(errorText(reason), JSON.stringify(reason)).toBe(text);
  });
});
