import { describe, expect, it } from 'vitest';
import type { ToolStatus, WorkerEvent } from '../../lib/native';
import { agentChanges } from './changes.svelte';

const tool = (name: string, status: ToolStatus): WorkerEvent => ({ task_id: 't', type: 'tool', id: 1, name, summary: '', status });
const done: WorkerEvent = { task_id: 't', type: 'done' };

describe('the agent tasks that changed files', () => {
  it.each<[string, WorkerEvent[], number]>([
    ['a write, then the end', [tool('write_to_file', 'done'), done], 1],
    ['an edit, then the end', [tool('replace_in_file', 'done'), done], 1],
    ['a command, then the end', [tool('execute_command', 'done'), done], 1],
    ['many writes: one task', [tool('write_to_file', 'done'), tool('write_to_file', 'done'), tool('replace_in_file', 'done'), done], 1],
    ['two tasks that wrote', [tool('write_to_file', 'done'), done, tool('execute_command', 'done'), done], 2],
    ['only reads', [tool('read_file', 'done'), tool('search_files', 'done'), done], 0],
    ['a write refused, or not yet done', [tool('write_to_file', 'rejected'), tool('write_to_file', 'pending_approval'), done], 0],
    ['a write whose task has not ended', [tool('write_to_file', 'done')], 0],
  ])('%s: %i', (_, events, counted) => {
    const before = agentChanges.count;
    for (const e of events) agentChanges.see(e);
    expect(agentChanges.count - before).toBe(counted);
    agentChanges.see(done); // nothing left over for the next case
  });
});
