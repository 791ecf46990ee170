import { describe, expect, it } from 'vitest';
import { checksFromSnapshot, linkPieces } from './doctor.svelte';

describe('the doctor', () => {
  it('shows the stored snapshot until the checks run', () => {
    const text = JSON.stringify({
      tools: [
        { name: 'Git', present: true, version: 'git version 2.43.0', path: '/usr/bin/git' },
        { name: 'Flutter SDK', present: false },
        { bad: 1 },
      ],
      captured_at: 1765800000,
    });
    expect(checksFromSnapshot(text)).toEqual({
      checks: [
        { id: 'Git', label: 'Git', status: 'ok', detail: 'Found', version: 'git version 2.43.0', path: '/usr/bin/git' },
        { id: 'Flutter SDK', label: 'Flutter SDK', status: 'fail', detail: 'Not found' },
      ],
      capturedAt: 1765800000,
      fromSnapshot: true,
    });
    for (const bad of [undefined, '', '{', 'null', '{"tools":[]}', '{"tools":{},"captured_at":1}']) expect(checksFromSnapshot(bad), String(bad)).toBeNull();
  });

  it('links the install pages a check names', () => {
    expect(linkPieces('flutter not found on PATH — install from flutter.dev')).toEqual([
      { text: 'flutter not found on PATH — install from ' },
      { text: 'flutter.dev', url: 'https://flutter.dev' },
    ]);
    expect(linkPieces('see https://adoptium.net/temurin. Then retry')).toEqual([
      { text: 'see ' },
      { text: 'https://adoptium.net/temurin', url: 'https://adoptium.net/temurin' },
      { text: '. Then retry' },
    ]);
    expect(linkPieces('java not found — install JDK 17+')).toEqual([{ text: 'java not found — install JDK 17+' }]);
  });
});
