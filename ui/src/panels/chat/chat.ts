// A chat as the page keeps it: an ordered list of blocks that worker events create and replace, the
// tasks that feed it, and the versioned form saved with chat_save.
import type { ToolStatus, WorkerEvent } from '../../lib/native';
import { cutText } from '../../lib/cut';

type ToolEvent = Extract<WorkerEvent, { type: 'tool' }>;

interface Keyed {
  key: string; // `${task}|${type}|${id}`: a later event with the same key replaces the block
}
interface OfTask extends Keyed {
  taskId: string;
}

export type Block =
  | (Keyed & {
      kind: 'user';
      text: string; // the request as the user wrote it
      planMode: boolean;
      taskId?: string; // the task it started (chats saved before this was kept have none)
      context?: string; // earlier exchanges sent before the request
      contextCount?: number; // how many messages that context quotes
      act?: boolean; // an "act on this plan" request: the plan quoted, shown as Markdown
    })
  | (OfTask & { kind: 'text'; id: number; content: string; partial: boolean; plan?: boolean; acted?: boolean })
  | (OfTask & { kind: 'reasoning'; id: number; content: string })
  | (OfTask &
      Omit<ToolEvent, 'type' | 'task_id'> & {
        kind: 'tool';
        answer?: string; // what the user sent while it waited
        ended?: boolean; // it was waiting when the app closed: its task is gone
        lapsed?: boolean; // its task ended (stopped, failed) while it waited for the user
      })
  | (OfTask & { kind: 'ask'; id: number; question: string; options: string[]; answer?: string; ended?: boolean; lapsed?: boolean })
  | (OfTask & { kind: 'completion'; id: number; result: string })
  | (OfTask & { kind: 'error'; message: string })
  | (OfTask & { kind: 'stopped'; ended?: boolean }); // ended: the task was running when the app closed

export type BlockKind = Block['kind'];

export interface TaskInfo {
  planMode: boolean;
  running: boolean;
}

export interface ChatState {
  blocks: Block[];
  tasks: Record<string, TaskInfo>;
  /** A title the user gave; otherwise the first request names the chat. */
  title?: string;
}

/** What one event did to the chat. */
export interface Applied {
  block: Block | null; // the block created or replaced
  finished: boolean; // that block will change no more (or the task ended)
  taskEnded: boolean;
}

export const CANCELLED = 'Cancelled';
/** Shown instead of a question or a summary that the model left blank. */
export const NO_QUESTION = 'The agent asked without saying what.';
export const NO_SUMMARY = 'The agent gave no summary.';
export const NO_LONGER_WAITING = 'This request is no longer waiting';

export function emptyChat(): ChatState {
  return { blocks: [], tasks: {} };
}

export function blockKey(taskId: string, type: string, id?: number): string {
  return id === undefined ? `${taskId}|${type}` : `${taskId}|${type}|${id}`;
}

function findIndex(state: ChatState, key: string): number {
  // New blocks arrive at the end, and replacements are nearly always of one of the last few blocks.
  for (let i = state.blocks.length - 1; i >= 0; i--) if (state.blocks[i].key === key) return i;
  return -1;
}

function put(state: ChatState, block: Block): Block {
  const i = findIndex(state, block.key);
  if (i < 0) {
    state.blocks.push(block);
    return block;
  }
  // Keep what the user did to the block (an answer sent) across replacements.
  const old = state.blocks[i];
  if ((old.kind === 'tool' || old.kind === 'ask') && old.answer !== undefined && block.kind === old.kind)
    (block as { answer?: string }).answer = old.answer;
  state.blocks[i] = block;
  return state.blocks[i];
}

const FINAL_TOOL_STATUS: ReadonlySet<ToolStatus> = new Set(['done', 'error', 'rejected']);

export function startTask(state: ChatState, taskId: string, planMode: boolean): void {
  state.tasks[taskId] = { planMode, running: true };
}

export interface UserPrompt {
  text: string;
  planMode: boolean;
  taskId?: string;
  context?: { text: string; count: number } | null;
  act?: boolean;
}

export function addUserPrompt(state: ChatState, key: string, p: UserPrompt): void {
  state.blocks.push({
    key,
    kind: 'user',
    text: p.text,
    planMode: p.planMode,
    ...(p.taskId ? { taskId: p.taskId } : {}),
    ...(p.context ? { context: p.context.text, contextCount: p.context.count } : {}),
    ...(p.act ? { act: true } : {}),
  });
}

/** Applies one worker event; events of tasks this chat does not know are left alone. */
export function applyEvent(state: ChatState, ev: WorkerEvent): Applied {
  const none: Applied = { block: null, finished: false, taskEnded: false };
  const task = state.tasks[ev.task_id];
  if (!task) return none;
  const taskId = ev.task_id;
  switch (ev.type) {
    case 'text': {
      const b = put(state, {
        key: blockKey(taskId, 'text', ev.id),
        kind: 'text',
        taskId,
        id: ev.id,
        content: ev.content,
        partial: ev.partial,
      });
      return { block: b, finished: !ev.partial, taskEnded: false };
    }
    case 'reasoning': {
      const b = put(state, { key: blockKey(taskId, 'reasoning', ev.id), kind: 'reasoning', taskId, id: ev.id, content: ev.content });
      return { block: b, finished: false, taskEnded: false };
    }
    case 'tool': {
      const b = put(state, {
        key: blockKey(taskId, 'tool', ev.id),
        kind: 'tool',
        taskId,
        id: ev.id,
        name: ev.name,
        summary: ev.summary,
        ...(ev.detail !== undefined ? { detail: ev.detail } : {}),
        status: ev.status,
        ...(ev.output !== undefined ? { output: ev.output } : {}),
      });
      return { block: b, finished: FINAL_TOOL_STATUS.has(ev.status), taskEnded: false };
    }
    case 'ask': {
      const b = put(state, {
        key: blockKey(taskId, 'ask', ev.id),
        kind: 'ask',
        taskId,
        id: ev.id,
        question: ev.question,
        options: [...ev.options],
      });
      return { block: b, finished: true, taskEnded: false };
    }
    case 'completion': {
      const b = put(state, { key: blockKey(taskId, 'completion', ev.id), kind: 'completion', taskId, id: ev.id, result: ev.result });
      return { block: b, finished: true, taskEnded: false };
    }
    case 'error': {
      // A cancelled task was stopped on purpose: a stop, not an error.
      const b: Block =
        ev.message === CANCELLED
          ? { key: blockKey(taskId, 'error'), kind: 'stopped', taskId }
          : { key: blockKey(taskId, 'error'), kind: 'error', taskId, message: ev.message };
      return { block: put(state, b), finished: true, taskEnded: false };
    }
    case 'done': {
      task.running = false;
      settleTexts(state, taskId);
      lapseWaiting(state, taskId);
      if (task.planMode) markPlan(state, taskId);
      return { block: null, finished: true, taskEnded: true };
    }
  }
  return none;
}

// A reply cut off by a failure or a stop grows no more: shown as finished, as it reads back after a
// restart (its last block gets its Copy button, colours and drawings).
function settleTexts(state: ChatState, taskId: string): void {
  state.blocks.forEach((b, i) => {
    if (b.kind === 'text' && b.taskId === taskId && b.partial) state.blocks[i] = { ...b, partial: false };
  });
}

// A task that ended took its questions and approval requests with it: they wait no more.
function lapseWaiting(state: ChatState, taskId: string): void {
  state.blocks.forEach((b, i) => {
    const waiting = (b.kind === 'tool' && b.status === 'pending_approval') || b.kind === 'ask';
    if (waiting && b.taskId === taskId && b.answer === undefined && !b.ended && !b.lapsed) state.blocks[i] = { ...b, lapsed: true };
  });
}

// A plan-mode task that ended without an error or a completion answered with its plan: its last text.
function markPlan(state: ChatState, taskId: string): void {
  let last: Block | null = null;
  for (const b of state.blocks) {
    if (!('taskId' in b) || b.taskId !== taskId) continue;
    if (b.kind === 'error' || b.kind === 'stopped' || b.kind === 'completion') return;
    if (b.kind === 'text') last = b;
  }
  if (last && last.kind === 'text' && last.content.trim() !== '') last.plan = true;
}

export function runningTasks(state: ChatState): string[] {
  return Object.entries(state.tasks)
    .filter(([, t]) => t.running)
    .map(([id]) => id);
}

/** The prompt of the task that carries out a plan: the plan quoted. */
export function actOnPlanPrompt(plan: string): string {
  const quoted = plan
    .trim()
    .split('\n')
    .map((l) => (l === '' ? '>' : `> ${l}`))
    .join('\n');
  return `Act on this plan:\n\n${quoted}`;
}

/** The request that started a task, as the user wrote it; null for a plan acted on, or when unknown. */
export function requestOf(state: ChatState, taskId: string): string | null {
  const b = state.blocks.find((x) => x.kind === 'user' && x.taskId === taskId);
  return b && b.kind === 'user' && !b.act ? b.text : null;
}

/** The composer's text with a request put back into it: after what is there, never instead of it. */
export function withRequest(draft: string, request: string): string {
  return draft.trim() === '' ? request : `${draft.trimEnd()}\n\n${request}`;
}

/** A chat's title: the one the user gave, else its first prompt's first line, cut to 60 characters. */
export function chatTitle(state: ChatState): string {
  if (state.title && state.title.trim() !== '') return state.title.trim();
  const first = state.blocks.find((b) => b.kind === 'user');
  const line = first && first.kind === 'user' ? first.text.trim().split('\n')[0].trim() : '';
  if (line === '') return 'New chat';
  return cutText(line, 60);
}

// ---- The saved form ---------------------------------------------------------------------------

export const BLOCKS_VERSION = 1;

export function serializeBlocks(state: ChatState): string {
  // The tasks still running are kept too: read back, they ended with the app.
  const running = runningTasks(state);
  return JSON.stringify({
    v: BLOCKS_VERSION,
    ...(state.title ? { title: state.title } : {}),
    ...(running.length > 0 ? { running } : {}),
    blocks: state.blocks,
  });
}

const KINDS: ReadonlySet<string> = new Set(['user', 'text', 'reasoning', 'tool', 'ask', 'completion', 'error', 'stopped']);

function isBlock(v: unknown): v is Block {
  if (v === null || typeof v !== 'object') return false;
  const b = v as Record<string, unknown>;
  if (typeof b.key !== 'string' || typeof b.kind !== 'string' || !KINDS.has(b.kind)) return false;
  switch (b.kind) {
    case 'user':
      return typeof b.text === 'string';
    case 'text':
    case 'reasoning':
      return typeof b.content === 'string';
    case 'tool':
      return typeof b.name === 'string' && typeof b.summary === 'string' && typeof b.status === 'string';
    case 'ask':
      return typeof b.question === 'string' && Array.isArray(b.options) && b.options.every((o) => typeof o === 'string');
    case 'completion':
      return typeof b.result === 'string';
    case 'error':
      return typeof b.message === 'string';
    default:
      return true;
  }
}

/**
 * Reads a saved chat back. Tasks of a saved chat are over: a block still marked as streaming is
 * shown as it was left, and a card that was waiting for the user ended with the app. Null when the
 * text is not a chat of a version this page reads.
 */
export function parseBlocks(text: string): ChatState | null {
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    return null;
  }
  if (doc === null || typeof doc !== 'object') return null;
  const d = doc as { v?: unknown; blocks?: unknown; title?: unknown; running?: unknown };
  if (d.v !== BLOCKS_VERSION || !Array.isArray(d.blocks)) return null;
  const blocks = d.blocks.filter(isBlock).map((b): Block => {
    if (b.kind === 'text') return { ...b, partial: false };
    if ((b.kind === 'tool' && (b.status === 'pending_approval' || b.status === 'running')) || b.kind === 'ask')
      return b.answer === undefined && !b.lapsed ? { ...b, ended: true } : b;
    return b;
  });
  const tasks: Record<string, TaskInfo> = {};
  for (const b of blocks) if (b.kind !== 'user' && 'taskId' in b) tasks[b.taskId] ??= { planMode: false, running: false };
  if (Array.isArray(d.running)) for (const id of d.running) if (typeof id === 'string') endWithApp(blocks, tasks, id);
  return { blocks, tasks, ...(typeof d.title === 'string' && d.title.trim() !== '' ? { title: d.title } : {}) };
}

// A task that was running when the app closed: after its last block, a note that it ended there.
function endWithApp(blocks: Block[], tasks: Record<string, TaskInfo>, taskId: string): void {
  let last = -1;
  blocks.forEach((b, i) => {
    if ('taskId' in b && b.taskId === taskId) last = i;
  });
  if (last < 0 || blocks.some((b) => b.key === blockKey(taskId, 'error'))) return;
  blocks.splice(last + 1, 0, { key: blockKey(taskId, 'error'), kind: 'stopped', taskId, ended: true });
  tasks[taskId] ??= { planMode: false, running: false };
}

// ---- What waits for the user ------------------------------------------------------------------

type AskBlock = Extract<Block, { kind: 'ask' }>;
type ToolBlock = Extract<Block, { kind: 'tool' }>;

const live = (state: ChatState, b: Block) => 'taskId' in b && b.taskId !== undefined && state.tasks[b.taskId]?.running === true;

/** The newest question of a running task still waiting for its answer. */
export function waitingQuestion(state: ChatState): AskBlock | null {
  for (let i = state.blocks.length - 1; i >= 0; i--) {
    const b = state.blocks[i];
    if (b.kind === 'ask' && b.answer === undefined && !b.ended && live(state, b)) return b;
  }
  return null;
}

/** Tool calls of running tasks waiting for approval, oldest first. */
export function waitingApprovals(state: ChatState): ToolBlock[] {
  return state.blocks.filter(
    (b): b is ToolBlock => b.kind === 'tool' && b.status === 'pending_approval' && b.answer === undefined && !b.ended && live(state, b),
  );
}

/** Whether anything of a running task waits for the user. */
export function waitsForUser(state: ChatState): boolean {
  return waitingQuestion(state) !== null || waitingApprovals(state).length > 0;
}

/** A card shows this much of a call's detail: laying out megabytes of text freezes the window. */
export const DETAIL_SHOWN_CHARS = 100_000;

/** The beginning of a long text that a card shows, cut at a line break, and how many lines it leaves out. */
export function cardText(text: string, limit = DETAIL_SHOWN_CHARS): { text: string; linesLeft: number } {
  if (text.length <= limit) return { text, linesLeft: 0 };
  const cut = text.lastIndexOf('\n', limit - 1);
  const end = cut > 0 ? cut : limit;
  const rest = text.slice(cut > 0 ? end + 1 : end);
  let linesLeft = 0;
  for (let i = rest.indexOf('\n'); i !== -1; i = rest.indexOf('\n', i + 1)) linesLeft++;
  if (rest.length > 0 && !rest.endsWith('\n')) linesLeft++;
  return { text: text.slice(0, end), linesLeft: Math.max(linesLeft, 1) };
}

const EXIT_CODE = /Command exited with code (-?\d+)\.\s*$/;

/** The exit code a command's output ends with, or null. */
export function exitCode(output: string | undefined): number | null {
  const m = output ? EXIT_CODE.exec(output) : null;
  return m ? Number(m[1]) : null;
}

const TOOL_STATUS: Record<string, string> = {
  running: 'Running',
  pending_approval: 'Waiting for approval',
  rejected: 'Rejected',
  done: 'Done',
  error: 'Failed',
};

/** What a tool card's badge says, and its look. A call the user stopped did not fail. */
export function toolStatus(block: Extract<Block, { kind: 'tool' }>): { text: string; kind: string } {
  if (block.ended) return { text: 'Ended with the app', kind: 'ended' };
  if (block.lapsed) return { text: 'Not answered', kind: 'ended' };
  if (block.status === 'error' && block.output === CANCELLED) return { text: 'Stopped', kind: 'ended' };
  const code = block.status === 'done' ? exitCode(block.output) : null;
  if (code !== null && code !== 0) return { text: `Exit code ${code}`, kind: 'warn' };
  const flutter = block.status === 'done' ? flutterTrouble(block.output ?? '') : null;
  if (flutter) return { text: flutter, kind: 'warn' };
  return { text: TOOL_STATUS[block.status] ?? block.status, kind: block.status };
}

// The Flutter tools end well as calls and tell in their summaries what went wrong: failing tests,
// analyzer errors, a run that did not succeed, a dependency conflict.
function flutterTrouble(output: string): string | null {
  let m = /^flutter test: \d+ passed, (\d+) FAILED\./.exec(output);
  if (m) return `${m[1]} failed`;
  m = /^flutter analyze: (\d+) error\(s\)/.exec(output);
  if (m && Number(m[1]) > 0) return Number(m[1]) === 1 ? '1 error' : `${m[1]} errors`;
  m = /^flutter [a-z ]+: ✗ did not succeed \(exit code (-?\d+)\)/.exec(output);
  if (m) return `Exit code ${m[1]}`;
  if (output.startsWith('flutter pub get: ✗ DEPENDENCY CONFLICT')) return 'Conflict';
  if (output.startsWith('flutter pub get reported a problem')) return 'Problem';
  return null;
}

// read_file and replace_in_file name the file as their summary; write_to_file adds its line count.
const FILE_TOOLS: Record<string, (summary: string) => string> = {
  read_file: (s) => s,
  replace_in_file: (s) => s,
  write_to_file: (s) => s.replace(/ \(\d+ lines\)$/, ''),
};

/**
 * The project file a tool card is about, as a path in the project, or null. The model may have
 * written it from the project's folder or with "./" in front; a path outside the project has none.
 */
export function toolFilePath(name: string, summary: string, projectPath = ''): string | null {
  const read = FILE_TOOLS[name];
  let path = read ? read(summary).trim() : '';
  const root = projectPath.replace(/\/+$/, '');
  if (root !== '' && path.startsWith(root + '/')) path = path.slice(root.length + 1);
  while (path.startsWith('./')) path = path.slice(2);
  if (path === '' || path.startsWith('/') || path === '..' || path.startsWith('../')) return null;
  return path;
}
