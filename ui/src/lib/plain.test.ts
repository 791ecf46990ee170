import { describe, expect, it } from 'vitest';
import { plainText } from './plain';

describe('announcements as plain text', () => {
  it('keeps the words and drops the markup', () => {
    const cases: [string, string][] = [
      ['## Plan\n\n1. **Model**: add `User`\n2. See [docs](https://x.dev)', 'Plan\n\nModel: add User\nSee docs'],
      ['> quoted *word* and _other_', 'quoted word and other'],
      ['```dart\nvoid main() {}\n```', 'void main() {}'],
      ['snake_case_name and 2*3*4 stay', 'snake_case_name and 2*3*4 stay'],
      ['- a\n- b\n\n---\n\nend', 'a\nb\n\nend'],
      ['<b>bold</b> ~~gone~~', 'bold gone'],
    ];
    for (const [md, plain] of cases) expect(plainText(md), md).toBe(plain);
  });
});
