import { describe, expect, it } from 'vitest';
import type { BlueprintEvent } from '../../lib/native';
import { IDLE, generateRequest, parentFolderProblem, reduce, started } from './generation';

const run = (events: (BlueprintEvent & { offset?: number })[]) => events.reduce(reduce, started());

describe('a generation from its events', () => {
  it('keeps the stage labels as sent and the whole text of each delta, then the final text', () => {
    const s = run([
      { type: 'stage', label: 'Reading your inputs' },
      { type: 'stage', label: 'Generating blueprint' },
      { type: 'delta', content: '# Trail' },
      { type: 'delta', content: '# Trailmate — Blu' },
    ]);
    expect(s).toEqual({ phase: 'running', stages: ['Reading your inputs', 'Generating blueprint'], text: '# Trailmate — Blu', error: '' });
    expect(reduce(s, { type: 'done', content: '# Trailmate — Blueprint' })).toEqual({ ...s, phase: 'done', text: '# Trailmate — Blueprint' });
  });

  it('puts pieces sent with their offset together into the whole text', () => {
    const s = run([
      { type: 'delta', content: '# Tr', offset: 0 },
      { type: 'delta', content: 'ailmäte', offset: 4 },
      { type: 'delta', content: '\n\n## Overview', offset: 11 },
    ]);
    expect(s.text).toBe('# Trailmäte\n\n## Overview');
    // A piece that starts earlier replaces what followed that point.
    expect(reduce(s, { type: 'delta', content: 'X', offset: 2 }).text).toBe('# X');
  });

  it('ends at an error and takes nothing after the end', () => {
    const failed = run([{ type: 'stage', label: 'Analyzing repository' }, { type: 'error', message: 'Not a directory: /gone' }]);
    expect(failed).toMatchObject({ phase: 'error', error: 'Not a directory: /gone', stages: ['Analyzing repository'] });
    expect(reduce(failed, { type: 'delta', content: 'late' })).toBe(failed);
    const done = run([{ type: 'done', content: 'A' }]);
    expect(reduce(done, { type: 'error', message: 'late' })).toBe(done);
    expect(IDLE.phase).toBe('idle');
  });

  it('asks with what each mode uses', () => {
    const answers = { features: 'maps', app_name: 'Trailmate', auth: '  ', extra: 'x' };
    expect(generateRequest('/p', 'quick', 'A hiking app', answers)).toEqual({ project_path: '/p', mode: 'quick', summary: 'A hiking app' });
    expect(generateRequest('/p', 'guided', 'ignored', answers)).toEqual({ project_path: '/p', mode: 'guided', answers: { app_name: 'Trailmate', features: 'maps' } });
    expect(generateRequest('/p', 'import', 'ignored', answers)).toEqual({ project_path: '/p', mode: 'import' });
  });
});

describe('the folder a new project goes in', () => {
  it('takes a full path or nothing, and refuses what would be read against the working folder', () => {
    const cases: [string, boolean][] = [
      ['', true],
      ['   ', true],
      ['/home/ana/Projects', true],
      [' /home/ana/My Projects ', true],
      ['~/Projects', false],
      ['~', false],
      ['Projects', false],
      ['./Projects', false],
      ['../x', false],
    ];
    for (const [parent, usable] of cases) expect(parentFolderProblem(parent) === null, parent).toBe(usable);
    expect(parentFolderProblem('~/Code')).toContain('not ~');
  });
});
