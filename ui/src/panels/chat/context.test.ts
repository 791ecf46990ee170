import { describe, expect, it } from 'vitest';
import { addUserPrompt, applyEvent, emptyChat, startTask, type ChatState } from './chat';
import { buildContext, composePrompt, exchanges } from './context';
import type { WorkerEvent } from '../../lib/native';

// A chat of finished tasks: each [request, outcome events].
function chat(...tasks: [string, WorkerEvent[] | ((id: string) => WorkerEvent[])][]): ChatState {
  const s = emptyChat();
  tasks.forEach(([request, events], i) => {
    const id = `t${i}`;
    addUserPrompt(s, `u${i}`, { text: request, planMode: false, taskId: id });
    startTask(s, id, false);
    for (const e of typeof events === 'function' ? events(id) : events) applyEvent(s, { ...e, task_id: id } as WorkerEvent);
    applyEvent(s, { task_id: id, type: 'done' });
  });
  return s;
}
const done = (result: string): WorkerEvent[] => [{ task_id: '', type: 'completion', id: 1, result }];
const failed = (message: string): WorkerEvent[] => [{ task_id: '', type: 'error', message }];
const bytes = (s: string) => new TextEncoder().encode(s).length;

describe('follow-up context', () => {
  it('quotes each earlier request with its result, plan, error or stop, newest last', () => {
    const s = chat(['Write a README', done('Created README.md')], ['Add a licence', failed('Provider error (429 Too Many Requests): slow down')], ['Stop me', [{ task_id: '', type: 'error', message: 'Cancelled' }]]);
    // A plan-mode task answers with its plan.
    addUserPrompt(s, 'u3', { text: 'Plan the tests', planMode: true, taskId: 'p' });
    startTask(s, 'p', true);
    applyEvent(s, { task_id: 'p', type: 'text', id: 1, content: '1. unit\n2. widget', partial: false });
    applyEvent(s, { task_id: 'p', type: 'done' });

    expect(exchanges(s).map((e) => e.outcome.kind)).toEqual(['result', 'error', 'stopped', 'plan']);
    const c = buildContext(s)!;
    expect(c.count).toBe(8);
    const order = ['Write a README', 'Created README.md', 'Add a licence', 'slow down', 'Stop me', 'Stopped by the user', 'Plan the tests', '1. unit'];
    const at = order.map((t) => c.text.indexOf(t));
    expect(at.every((i) => i >= 0), c.text).toBe(true);
    expect([...at].sort((a, b) => a - b)).toEqual(at);
    expect(c.text).toContain('Result:\nCreated README.md');
    expect(c.text).toContain('Plan:\n1. unit');
  });

  it('has nothing for a chat without earlier requests', () => {
    expect(buildContext(emptyChat())).toBeNull();
    expect(composePrompt(null, 'Hello')).toBe('Hello');
  });

  it('drops the oldest whole exchanges first to stay within the budget', () => {
    const big = 'x'.repeat(3000);
    const s = chat(['first ' + big, done('one')], ['second ' + big, done('two')], ['third ' + big, done('three')]);
    const c = buildContext(s, 8192)!;
    expect(bytes(c.text)).toBeLessThanOrEqual(8192);
    expect(c.text).not.toContain('first');
    expect(c.text).toContain('second ' + big);
    expect(c.text).toContain('Result:\nthree');
    expect(c.count).toBe(4);
  });

  it('counts the budget in UTF-8 bytes', () => {
    // 2,000 characters of three bytes each: two exchanges are 12 KB, one fits.
    const wide = '語'.repeat(2000);
    const s = chat([wide, done('a')], [wide, done('b')]);
    const c = buildContext(s, 8192)!;
    expect(c.count).toBe(2);
    expect(bytes(c.text)).toBeLessThanOrEqual(8192);
  });

  it('keeps the newest exchange, shortened, when it alone is over the budget', () => {
    const s = chat(['Refactor everything', done('🙂'.repeat(5000))]);
    const c = buildContext(s, 8192)!;
    expect(bytes(c.text)).toBeLessThanOrEqual(8192);
    expect(c.text).toContain('Refactor everything');
    expect(c.text).toContain('[…]');
    expect(c.text).not.toMatch(/[\uD800-\uDBFF](?![\uDC00-\uDFFF])/); // no half of a pair
  });

  it('quotes only the request of an earlier follow-up, not the context it carried', () => {
    const s = chat(['README', done('done')]);
    const ctx = buildContext(s);
    addUserPrompt(s, 'u9', { text: 'Translate that file', planMode: false, taskId: 'f', context: ctx });
    startTask(s, 'f', false);
    applyEvent(s, { task_id: 'f', type: 'completion', id: 1, result: 'README.de.md' });
    const c = buildContext(s)!;
    expect(c.text.match(/Request:\nREADME/g)?.length).toBe(1);
    expect(c.text).toContain('Translate that file');
  });

  it('reads chats saved before tasks were linked to their requests', () => {
    const s = emptyChat();
    addUserPrompt(s, 'u0', { text: 'Old request', planMode: false });
    startTask(s, 'old', false);
    applyEvent(s, { task_id: 'old', type: 'completion', id: 1, result: 'Old result' });
    expect(exchanges(s)).toEqual([{ request: 'Old request', outcome: { kind: 'result', text: 'Old result' } }]);
  });

  it('puts the new request last, after the quoted exchanges', () => {
    const p = composePrompt({ text: 'Request:\nA\n', count: 1 }, 'Now B');
    expect(p.indexOf('Request:\nA')).toBeLessThan(p.indexOf('Now B'));
    expect(p.endsWith('Now B')).toBe(true);
  });
});
