import { describe, expect, it } from 'vitest';
import {
  actOnPlanPrompt,
  addUserPrompt,
  applyEvent,
  chatTitle,
  emptyChat,
  cardText,
  exitCode,
  toolFilePath,
  toolStatus,
  waitingApprovals,
  waitingQuestion,
  parseBlocks,
  requestOf,
  withRequest,
  serializeBlocks,
  startTask,
  type Block,
  type ChatState,
} from './chat';
import type { WorkerEvent } from '../../lib/native';
import { providerTrouble } from '../../lib/providers';

function chatWith(...tasks: [string, boolean][]): ChatState {
  const s = emptyChat();
  for (const [id, plan] of tasks) startTask(s, id, plan);
  return s;
}

function run(s: ChatState, events: WorkerEvent[]) {
  return events.map((e) => applyEvent(s, e));
}

const summary = (s: ChatState) =>
  s.blocks.map((b: Block) => {
    switch (b.kind) {
      case 'text':
      case 'reasoning':
        return `${b.kind}:${b.content}`;
      case 'tool':
        return `tool:${b.name}:${b.status}`;
      case 'error':
        return `error:${b.message}`;
      default:
        return b.kind;
    }
  });

describe('worker events', () => {
  it('a later event of the same task, type and id replaces its block in place', () => {
    const s = chatWith(['t', false]);
    run(s, [
      { task_id: 't', type: 'reasoning', id: 2, content: 'Th' },
      { task_id: 't', type: 'text', id: 1, content: 'He', partial: true },
      { task_id: 't', type: 'reasoning', id: 2, content: 'Thinking' },
      { task_id: 't', type: 'text', id: 1, content: 'Hello', partial: true },
      { task_id: 't', type: 'tool', id: 3, name: 'read_file', summary: 'a', status: 'running' },
      { task_id: 't', type: 'text', id: 1, content: 'Hello there', partial: false },
      { task_id: 't', type: 'tool', id: 3, name: 'read_file', summary: 'a', status: 'done', output: 'x' },
    ]);
    expect(summary(s)).toEqual(['reasoning:Thinking', 'text:Hello there', 'tool:read_file:done']);
  });

  it('the same id under another type is another block', () => {
    const s = chatWith(['t', false]);
    run(s, [
      { task_id: 't', type: 'text', id: 4, content: 'a', partial: false },
      { task_id: 't', type: 'completion', id: 4, result: 'r' },
      { task_id: 't', type: 'ask', id: 4, question: 'q', options: [] },
    ]);
    expect(s.blocks.map((b) => b.kind)).toEqual(['text', 'completion', 'ask']);
  });

  it('tells which events finish a block', () => {
    const cases: [WorkerEvent, boolean][] = [
      [{ task_id: 't', type: 'text', id: 1, content: 'a', partial: true }, false],
      [{ task_id: 't', type: 'text', id: 1, content: 'ab', partial: false }, true],
      [{ task_id: 't', type: 'reasoning', id: 2, content: 'r' }, false],
      [{ task_id: 't', type: 'tool', id: 3, name: 'w', summary: '', status: 'running' }, false],
      [{ task_id: 't', type: 'tool', id: 3, name: 'w', summary: '', status: 'pending_approval' }, false],
      [{ task_id: 't', type: 'tool', id: 3, name: 'w', summary: '', status: 'rejected' }, true],
      [{ task_id: 't', type: 'tool', id: 4, name: 'w', summary: '', status: 'error', output: 'boom' }, true],
      [{ task_id: 't', type: 'tool', id: 5, name: 'w', summary: '', status: 'done' }, true],
      [{ task_id: 't', type: 'ask', id: 6, question: 'q?', options: ['a'] }, true],
      [{ task_id: 't', type: 'completion', id: 7, result: 'ok' }, true],
    ];
    const s = chatWith(['t', false]);
    for (const [ev, finished] of cases) expect(applyEvent(s, ev).finished, JSON.stringify(ev)).toBe(finished);
  });

  it('an error then done ends the task with an error block; Cancelled is a stop', () => {
    const s = chatWith(['a', false], ['b', false]);
    const applied = run(s, [
      { task_id: 'a', type: 'error', message: 'Provider error (401): bad key' },
      { task_id: 'a', type: 'done' },
      { task_id: 'b', type: 'error', message: 'Cancelled' },
    ]);
    expect(summary(s)).toEqual(['error:Provider error (401): bad key', 'stopped']);
    expect(applied.map((a) => a.taskEnded)).toEqual([false, true, false]);
    expect(s.tasks.a.running).toBe(false);
    expect(s.tasks.b.running).toBe(true);
  });

  it('a reply cut off by a failure or a stop is finished once its task ends, as it reads back', () => {
    const s = chatWith(['a', false], ['b', false], ['c', false]);
    run(s, [
      { task_id: 'a', type: 'text', id: 1, content: 'Here is the fix:\n\n```dart\nvoid ma', partial: true },
      { task_id: 'b', type: 'text', id: 1, content: 'Reading the proj', partial: true },
      { task_id: 'c', type: 'text', id: 1, content: 'Still going', partial: true },
      { task_id: 'a', type: 'error', message: 'stream error: transfer closed with outstanding read data remaining' },
      { task_id: 'a', type: 'done' },
      { task_id: 'b', type: 'error', message: 'Cancelled' },
      { task_id: 'b', type: 'done' },
    ]);
    const partial = () => s.blocks.flatMap((b) => (b.kind === 'text' ? [`${b.taskId}:${b.partial}`] : []));
    expect(partial()).toEqual(['a:false', 'b:false', 'c:true']);
  });

  it('two tasks interleave without touching each other, and unknown tasks are ignored', () => {
    const s = chatWith(['a', false], ['b', false]);
    const applied = run(s, [
      { task_id: 'a', type: 'text', id: 1, content: 'A', partial: true },
      { task_id: 'b', type: 'text', id: 1, content: 'B', partial: true },
      { task_id: 'zzz', type: 'text', id: 1, content: 'other chat', partial: true },
      { task_id: 'a', type: 'text', id: 1, content: 'AA', partial: false },
      { task_id: 'b', type: 'done' },
      { task_id: 'b', type: 'text', id: 1, content: 'BB', partial: false },
    ]);
    expect(summary(s)).toEqual(['text:AA', 'text:BB']);
    expect(applied[2].block).toBeNull();
    expect(s.tasks.a.running).toBe(true);
    expect(s.tasks.b.running).toBe(false);
  });

  it('an answer the user sent survives the card being replaced', () => {
    const s = chatWith(['t', false]);
    run(s, [{ task_id: 't', type: 'tool', id: 3, name: 'write_to_file', summary: 'x', status: 'pending_approval' }]);
    const card = s.blocks[0];
    if (card.kind !== 'tool') throw new Error('not a tool');
    card.answer = 'Rejected: use tabs';
    run(s, [{ task_id: 't', type: 'tool', id: 3, name: 'write_to_file', summary: 'x', status: 'rejected' }]);
    expect(s.blocks[0]).toMatchObject({ status: 'rejected', answer: 'Rejected: use tabs' });
  });

  it('a plan-mode task that ends on its own marks its last text as the plan', () => {
    const cases: [string, WorkerEvent[], boolean][] = [
      ['plan answered', [{ task_id: 't', type: 'text', id: 1, content: 'Looking', partial: false }, { task_id: 't', type: 'text', id: 2, content: '1. Do it', partial: false }, { task_id: 't', type: 'done' }], true],
      ['failed', [{ task_id: 't', type: 'text', id: 1, content: 'x', partial: false }, { task_id: 't', type: 'error', message: 'stream error: eof' }, { task_id: 't', type: 'done' }], false],
      ['completed instead', [{ task_id: 't', type: 'text', id: 1, content: 'x', partial: false }, { task_id: 't', type: 'completion', id: 2, result: 'r' }, { task_id: 't', type: 'done' }], false],
    ];
    for (const [name, events, plan] of cases) {
      const s = chatWith(['t', true]);
      run(s, events);
      const texts = s.blocks.filter((b) => b.kind === 'text');
      expect(texts.map((b) => b.kind === 'text' && b.plan === true), name).toEqual(texts.map((_, i) => plan && i === texts.length - 1));
    }
    const normal = chatWith(['t', false]);
    run(normal, [{ task_id: 't', type: 'text', id: 1, content: 'x', partial: false }, { task_id: 't', type: 'done' }]);
    expect(normal.blocks[0]).not.toHaveProperty('plan');
  });
});

describe('chat blocks', () => {
  it('round-trip through the saved form with the version mark, tasks no longer running', () => {
    const s = chatWith(['t', false]);
    addUserPrompt(s, 'u1', { text: 'Add a login screen\nwith email', planMode: false });
    run(s, [
      { task_id: 't', type: 'text', id: 1, content: 'Half a sen', partial: true },
      { task_id: 't', type: 'tool', id: 2, name: 'write_to_file', summary: 'lib/a.dart', detail: 'diff', status: 'pending_approval' },
      { task_id: 't', type: 'ask', id: 3, question: 'Which?', options: ['a', 'b'] },
    ]);
    const text = serializeBlocks(s);
    expect(JSON.parse(text).v).toBe(1);
    const back = parseBlocks(text);
    expect(back).not.toBeNull();
    expect(back!.blocks.map((b) => b.kind)).toEqual(['user', 'text', 'tool', 'ask', 'stopped']);
    expect(back!.blocks[1]).toMatchObject({ content: 'Half a sen', partial: false });
    expect(back!.blocks[2]).toMatchObject({ detail: 'diff', status: 'pending_approval' });
    expect(back!.tasks).toEqual({ t: { planMode: false, running: false } });
  });

  it('refuses what is not a chat of this version and drops blocks it cannot read', () => {
    for (const bad of ['', 'not json', '[]', 'null', '{"blocks":[]}', '{"v":2,"blocks":[]}', '{"v":1,"blocks":{}}'])
      expect(parseBlocks(bad), bad).toBeNull();
    const mixed = JSON.stringify({
      v: 1,
      blocks: [
        { key: 'u', kind: 'user', text: 'hi', planMode: false },
        { key: 'x', kind: 'tool', name: 7 },
        { key: 'y', kind: 'nonsense' },
        { key: 'z', kind: 'ask', taskId: 't', id: 1, question: 'q', options: ['a', 2] },
        { key: 'c', kind: 'completion', taskId: 't', id: 2, result: 'done' },
      ],
    });
    expect(parseBlocks(mixed)!.blocks.map((b) => b.key)).toEqual(['u', 'c']);
  });

  it('titles a chat by its first prompt line, cut at 60 characters', () => {
    const cases: [string[], string][] = [
      [[], 'New chat'],
      [['   '], 'New chat'],
      [['  Fix the build\nmore'], 'Fix the build'],
      [['é'.repeat(61)], 'é'.repeat(59) + '…'],
      [['x'.repeat(60)], 'x'.repeat(60)],
      // What shows as one character stays whole at the cut: a joined emoji, a flag, a letter and its accent.
      [['x'.repeat(58) + '👩🏽‍💻 and more'], 'x'.repeat(58) + '👩🏽‍💻…'],
      [['x'.repeat(58) + '🇯🇵🇰🇷 and more'], 'x'.repeat(58) + '🇯🇵…'],
      [['x'.repeat(58) + 'e\u0301\u0301 and more'], 'x'.repeat(58) + 'e\u0301\u0301…'],
      [['x'.repeat(59) + '👨‍👩‍👧‍👦'], 'x'.repeat(59) + '👨‍👩‍👧‍👦'],
      [['first', 'second'], 'first'],
    ];
    for (const [prompts, title] of cases) {
      const s = emptyChat();
      prompts.forEach((p, i) => addUserPrompt(s, `u${i}`, { text: p, planMode: false }));
      expect(chatTitle(s)).toBe(title);
    }
  });

  it('finds the request of a failed task and puts it back after what the composer holds', () => {
    const s = chatWith(['a', false], ['b', false], ['c', false]);
    addUserPrompt(s, 'u1', { text: 'Fix the build\nplease', planMode: false, taskId: 'a' });
    addUserPrompt(s, 'u2', { text: 'Act on this plan:\n\n> step', planMode: false, taskId: 'b', act: true });
    addUserPrompt(s, 'u3', { text: 'old chat', planMode: false });
    const requests: [string, string | null][] = [
      ['a', 'Fix the build\nplease'],
      ['b', null],
      ['c', null],
    ];
    for (const [task, request] of requests) expect(requestOf(s, task), task).toBe(request);
    const drafts: [string, string][] = [
      ['', 'Fix it'],
      ['  \n', 'Fix it'],
      ['Also the tests\n', 'Also the tests\n\nFix it'],
    ];
    for (const [draft, after] of drafts) expect(withRequest(draft, 'Fix it'), JSON.stringify(draft)).toBe(after);
  });

  it('quotes a plan line by line for the task that acts on it', () => {
    expect(actOnPlanPrompt('1. Add a route\n\n2. Test it\n')).toBe('Act on this plan:\n\n> 1. Add a route\n>\n> 2. Test it');
  });
});

describe('what waits for the user', () => {
  it('a restored chat ends the cards that were waiting when the app closed', () => {
    const s = chatWith(['t', false]);
    run(s, [
      { task_id: 't', type: 'tool', id: 1, name: 'write_to_file', summary: 'a.txt', status: 'pending_approval' },
      { task_id: 't', type: 'tool', id: 2, name: 'read_file', summary: 'b.txt', status: 'done' },
      { task_id: 't', type: 'ask', id: 3, question: 'Which?', options: ['A'] },
    ]);
    expect(waitingQuestion(s)?.question).toBe('Which?');
    expect(waitingApprovals(s).map((b) => b.summary)).toEqual(['a.txt']);
    const back = parseBlocks(serializeBlocks(s))!;
    expect(back.blocks.map((b) => ('ended' in b ? b.ended : undefined))).toEqual([true, undefined, true, true]);
    expect(waitingQuestion(back)).toBeNull();
    expect(waitingApprovals(back)).toEqual([]);
  });

  it('a task that ends while a card waits (stopped, failed) leaves it not answered, also once read back', () => {
    const s = chatWith(['t', false]);
    run(s, [
      { task_id: 't', type: 'tool', id: 1, name: 'write_to_file', summary: 'a.txt', status: 'pending_approval' },
      { task_id: 't', type: 'tool', id: 2, name: 'write_to_file', summary: 'b.txt', status: 'pending_approval' },
      { task_id: 't', type: 'ask', id: 3, question: 'Which?', options: ['A'] },
    ]);
    (s.blocks[1] as Extract<Block, { kind: 'tool' }>).answer = 'Approved';
    run(s, [
      { task_id: 't', type: 'error', message: 'Cancelled' },
      { task_id: 't', type: 'done' },
    ]);
    const badges = (c: ChatState) => c.blocks.filter((b) => b.kind === 'tool').map((b) => toolStatus(b as Extract<Block, { kind: 'tool' }>).text);
    expect(badges(s)).toEqual(['Not answered', 'Waiting for approval']);
    expect(s.blocks.map((b) => ('lapsed' in b ? b.lapsed : undefined))).toEqual([true, undefined, true, undefined]);
    const back = parseBlocks(serializeBlocks(s))!;
    expect(badges(back)).toEqual(['Not answered', 'Waiting for approval']);
    expect(back.blocks.map((b) => ('ended' in b ? b.ended : undefined))).toEqual([undefined, undefined, undefined, undefined]);
  });

  it('a restored chat ends the tasks that were running when the app closed, after their last block', () => {
    const s = chatWith(['done', false], ['cut', false], ['quiet', false]);
    addUserPrompt(s, 'u1', { text: 'first', planMode: false, taskId: 'done' });
    addUserPrompt(s, 'u2', { text: 'second', planMode: false, taskId: 'cut' });
    addUserPrompt(s, 'u3', { text: 'third', planMode: false, taskId: 'quiet' });
    run(s, [
      { task_id: 'cut', type: 'text', id: 1, content: 'Half of a rep', partial: true },
      { task_id: 'done', type: 'completion', id: 2, result: 'ok' },
      { task_id: 'done', type: 'done' },
    ]);
    const back = parseBlocks(serializeBlocks(s))!;
    expect(back.blocks.map((b) => `${b.kind}${'taskId' in b ? ':' + b.taskId : ''}${b.kind === 'stopped' && b.ended ? ' ended' : ''}`)).toEqual([
      'user:done',
      'user:cut',
      'user:quiet',
      'stopped:quiet ended',
      'text:cut',
      'stopped:cut ended',
      'completion:done',
    ]);
    expect(back.tasks.cut.running).toBe(false);
    // Saved again, nothing is added twice.
    expect(parseBlocks(serializeBlocks(back))!.blocks.length).toBe(back.blocks.length);
  });

  it('a renamed chat keeps its title through a save', () => {
    const s = chatWith(['t', false]);
    addUserPrompt(s, 'u', { text: 'Add login', planMode: false });
    s.title = 'Login work';
    expect(chatTitle(parseBlocks(serializeBlocks(s))!)).toBe('Login work');
  });

  it('shows the beginning of a long detail, cut at a line break, and counts the lines left out', () => {
    const cases: [string, string, number, string, number][] = [
      ['short text whole', 'a\nb\n', 10, 'a\nb\n', 0],
      ['at the limit whole', '0123456789', 10, '0123456789', 0],
      ['cut at the last break within the limit', 'aaa\nbbb\nccc\nddd', 10, 'aaa\nbbb', 2],
      ['a final break ends the last line left', 'aaa\nbbb\nccc\n', 6, 'aaa', 2],
      ['one long line cut at the limit', 'x'.repeat(25), 10, 'x'.repeat(10), 1],
    ];
    for (const [name, text, limit, shown, left] of cases) {
      expect(cardText(text, limit), name).toEqual({ text: shown, linesLeft: left });
    }
    const big = 'line\n'.repeat(100_000);
    const cut = cardText(big);
    expect(cut.text.length).toBeLessThanOrEqual(100_000);
    expect(cut.text.split('\n').length + cut.linesLeft).toBe(100_000);
  });

  it('reads exit codes, provider trouble, files and tool badges from their texts', () => {
    const codes: [string | undefined, number | null][] = [
      ['ok\nCommand exited with code 0.', 0],
      ['boom\nCommand exited with code 2.\n', 2],
      ['Command exited with code 137.', 137],
      ['mentions Command exited with code 3. mid-text\nmore', null],
      [undefined, null],
    ];
    for (const [out, code] of codes) expect(exitCode(out), String(out)).toBe(code);
    const trouble: [string, boolean][] = [
      ['Provider error (401 Unauthorized): bad key', true],
      ['Provider error (403 Forbidden): no', true],
      ['Provider error (429 Too Many Requests): slow', true],
      ['Provider error (500 Internal Server Error): oops', false],
      ['Provider error (402 Payment Required): Insufficient Balance', true],
      ['Provider error (404 Not Found): model "qwen3:8b" not found, try pulling it first', true],
      ['Provider error (200 OK): {"error":"Unexpected endpoint or method. (POST /chat/completions)"}', true],
      ['Provider error (400 Bad Request): maximum context length is 128000 tokens', false],
      ['Provider error (4000): odd', false],
      ['LLM request failed: Could not resolve host', true],
      ['Could not reach /models: URL using bad/illegal format or missing URL', true],
      ['Project path not found: /x', false],
      ['No API key set — configure a provider in Settings', true],
    ];
    for (const [m, t] of trouble) expect(providerTrouble(m), m).toBe(t);
    const files: [string, string, string | null][] = [
      ['read_file', 'lib/main.dart', 'lib/main.dart'],
      ['replace_in_file', 'lib/a (1 lines).dart', 'lib/a (1 lines).dart'],
      ['write_to_file', 'hello.txt (3 lines)', 'hello.txt'],
      ['write_to_file', 'notes (old).md (1 lines)', 'notes (old).md'],
      ['execute_command', 'flutter test', null],
      ['read_file', '', null],
      // As the model wrote the path: from the project's folder, or with "./" in front.
      ['read_file', '/home/u/app/lib/main.dart', 'lib/main.dart'],
      ['write_to_file', './lib/src/new widget.dart (1 lines)', 'lib/src/new widget.dart'],
      ['read_file', '/home/u/app2/lib/main.dart', null],
      ['read_file', '/etc/hosts', null],
      ['write_to_file', '../escape.txt (1 lines)', null],
    ];
    for (const [name, summary, path] of files) expect(toolFilePath(name, summary, '/home/u/app'), `${name} ${summary}`).toBe(path);
    const badges: [Partial<Extract<Block, { kind: 'tool' }>>, string, string][] = [
      [{ status: 'running' }, 'Running', 'running'],
      [{ status: 'error', output: 'Cancelled' }, 'Stopped', 'ended'],
      [{ status: 'error', output: 'Permission denied' }, 'Failed', 'error'],
      [{ status: 'done', output: 'boom\nCommand exited with code 2.' }, 'Exit code 2', 'warn'],
      [{ status: 'done', output: 'Command exited with code 0.' }, 'Done', 'done'],
      [{ status: 'pending_approval', ended: true }, 'Ended with the app', 'ended'],
      // The Flutter tools say in their summaries how the run went.
      [{ name: 'flutter_test', status: 'done', output: 'flutter test: 3 passed, 2 FAILED.\n  • a [E]\n  • b [E]\n\nOpen the failing test(s)…' }, '2 failed', 'warn'],
      [{ name: 'flutter_test', status: 'done', output: 'flutter test: ✓ all 5 test(s) passed.' }, 'Done', 'done'],
      [{ name: 'flutter_analyze', status: 'done', output: 'flutter analyze: 1 error(s), 0 warning(s), 2 info(s).\n…' }, '1 error', 'warn'],
      [{ name: 'flutter_analyze', status: 'done', output: 'flutter analyze: 4 error(s), 0 warning(s), 0 info(s).\n…' }, '4 errors', 'warn'],
      [{ name: 'flutter_analyze', status: 'done', output: 'flutter analyze: 0 error(s), 3 warning(s), 0 info(s).\n…' }, 'Done', 'done'],
      [{ name: 'flutter_analyze', status: 'done', output: 'flutter analyze: ✗ did not succeed (exit code 2).\nLast lines of output:\nboom' }, 'Exit code 2', 'warn'],
      [{ name: 'flutter_pub_get', status: 'done', output: 'flutter pub get: ✗ DEPENDENCY CONFLICT (version solving failed).\n…' }, 'Conflict', 'warn'],
      [{ name: 'flutter_pub_get', status: 'done', output: 'flutter pub get reported a problem:\nerror: no pubspec' }, 'Problem', 'warn'],
      [{ name: 'flutter_pub_get', status: 'done', output: 'flutter pub get: ✓ dependencies resolved.' }, 'Done', 'done'],
    ];
    for (const [part, text, kind] of badges) {
      const block = { key: 'k', kind: 'tool', taskId: 't', id: 1, name: 'execute_command', summary: 'flutter test', ...part } as Extract<Block, { kind: 'tool' }>;
      expect(toolStatus(block), JSON.stringify(part)).toEqual({ text, kind });
    }
  });
});
