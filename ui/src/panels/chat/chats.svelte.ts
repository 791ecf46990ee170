// Chats of the open project: the live ones (whose tasks may still run) stay in memory, the rest are
// read back from the database. Every worker event goes to the chat that started its task.
import {
  actOnPlanPrompt,
  addUserPrompt,
  applyEvent,
  chatTitle,
  waitingApprovals,
  waitsForUser,
  emptyChat,
  NO_LONGER_WAITING,
  parseBlocks,
  runningTasks,
  serializeBlocks,
  startTask,
  toolStatus,
  NO_QUESTION,
  NO_SUMMARY,
  type Block,
  type ChatState,
} from './chat';
import { buildContext, composePrompt } from './context';
import { plainText } from '../../lib/plain';
import { onNextFrame } from '../../lib/frame';
import { cutText } from '../../lib/cut';
import { reportUnsaved, saveBeforeClose } from '../../lib/unload';
import { places } from '../../lib/place.svelte';
import { stopsProjectWork } from '../../lib/work.svelte';
import { errorText, invoke, listen, type ChatSummary, type UserResponse, type WorkerEvent } from '../../lib/native';

const SAVE_INTERVAL_MS = 1000;
// A save that failed (a full disk, a locked database) is tried again this often until it is written.
const SAVE_RETRY_MS = 5000;
// How many chats read back from the database stay in memory when nothing else keeps them.
const KEEP_READ_BACK = 8;

export class LiveChat {
  state = $state<ChatState>(emptyChat());
  planMode = $state(false);
  autoApprove = $state(false);
  unreadable = $state(false);
  /** Why the last send failed: shown in the conversation, never saved. */
  sendError = $state<string | null>(null);
  /** Deleted by the user: never saved again, or the list would get it back. */
  deleted = false;
  /** Why the last save failed, or '' when what the chat holds is stored. */
  saveFailure = '';
  // Read from the monotonic clock: a system clock put back would hold the next save for as long.
  private lastSave = -Infinity;
  private saveTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(
    readonly id: string,
    readonly projectPath: string,
  ) {}

  /** Holds nothing the database lacks, so it can be let go and read back as it is. */
  get settled(): boolean {
    return !this.running && !this.saveTimer && this.saveFailure === '' && !this.planMode && !this.autoApprove && this.sendError === null;
  }

  running = $derived(runningTasks(this.state).length > 0);
  waiting = $derived(waitsForUser(this.state));
  title = $derived(chatTitle(this.state));

  /** Saves now when the last save is a second old, else once that second is over. */
  scheduleSave(): void {
    if (this.saveTimer || this.deleted) return;
    const wait = Math.max(0, this.lastSave + SAVE_INTERVAL_MS - performance.now());
    this.saveTimer = setTimeout(() => {
      this.saveTimer = null;
      void this.saveNow();
    }, wait);
  }

  /** Saves now what waits for its second or for another try (the window is closing). */
  async flush(): Promise<void> {
    if (!this.saveTimer) return;
    clearTimeout(this.saveTimer);
    this.saveTimer = null;
    await this.saveNow();
  }

  /**
   * Saves now, whenever the last save was: a task's end is written before the user can close the
   * window on it (a save still waiting out its second would be lost, and the finished task read back
   * as one that ended with the app).
   */
  saveAtOnce(): void {
    if (this.saveTimer) clearTimeout(this.saveTimer);
    this.saveTimer = null;
    void this.saveNow();
  }

  async saveNow(): Promise<void> {
    if (this.deleted) return;
    this.lastSave = performance.now();
    try {
      await invoke('chat_save', { id: this.id, projectPath: this.projectPath, title: this.title, blocks: serializeBlocks(this.state) });
      this.saveFailure = '';
      chats.savedOne(this.projectPath);
    } catch (e) {
      // What the chat holds is only in memory: it is tried again until it is written, and a window
      // closed meanwhile asks first.
      this.saveFailure = errorText(e);
      if (!this.saveTimer && !this.deleted)
        this.saveTimer = setTimeout(() => {
          this.saveTimer = null;
          void this.saveNow();
        }, SAVE_RETRY_MS);
    }
    chats.noteSaveFailures();
  }
}

function newChatId(): string {
  return crypto.randomUUID();
}

/**
 * A chat outlives the views that show it. Made while a view's effect runs, its derived values would
 * belong to that effect and stop following the chat once the view is gone (a draft made in the chat
 * panel, then started from the dock, would never show as running); made under a root of its own,
 * they follow it for as long as it lives.
 */
function newLiveChat(id: string, projectPath: string): LiveChat {
  let chat!: LiveChat;
  $effect.root(() => {
    chat = new LiveChat(id, projectPath);
  });
  return chat;
}

/** What a finished block says to a screen reader, once. */
function announcement(b: Block): string {
  return plainText(announcementSource(b));
}

function announcementSource(b: Block): string {
  switch (b.kind) {
    case 'text':
      return cutText(b.content, 401);
    case 'completion':
      return `Task complete. ${b.result.trim() ? b.result : NO_SUMMARY}`;
    case 'error':
      return `Task failed: ${b.message}`;
    case 'stopped':
      return 'Task stopped';
    case 'ask':
      return `Question: ${b.question.trim() ? b.question : NO_QUESTION}`;
    case 'tool':
      return `${b.name} ${toolStatus(b).text}`;
    default:
      return '';
  }
}

class Chats {
  list = $state<ChatSummary[]>([]);
  listFor = $state<string | null>(null);
  announcement = $state('');
  saveError = $state('');
  live = new Map<string, LiveChat>();
  private byTask = new Map<string, LiveChat>();
  // Events of a task can arrive before worker_start has answered with its id.
  private early = new Map<string, WorkerEvent[]>();
  private starting = 0;
  /** Bumped when any chat's running state changes (for the status strip). */
  activity = $state(0);

  constructor() {
    listen('worker-event', (ev) => this.onEvent(ev));
    // Heard so the stream has a listener; usage reporting is not part of this program.
    listen('zorv://telemetry', () => {});
    stopsProjectWork((path) => this.stopProject(path));
    saveBeforeClose(async () => {
      this.applyGrowing();
      await Promise.all([...this.live.values()].map((c) => c.flush()));
    });
    reportUnsaved(() => {
      const failed = this.unsavedChats();
      if (failed.length === 0) return '';
      const which = failed.length === 1 ? 'One chat could not be saved' : `${failed.length} chats could not be saved`;
      return `${which} (${failed[0].saveFailure}); closing now loses what was said since its last save.`;
    });
  }

  // A growing text or reasoning arrives many times a frame, each time whole so far: only the latest
  // of each block is applied, once a frame. Any other event applies what waits first, keeping order.
  private growing = new Map<string, WorkerEvent>();
  private readonly growingKey = {};

  private onEvent(ev: WorkerEvent): void {
    if ((ev.type === 'text' && ev.partial) || ev.type === 'reasoning') {
      this.growing.set(`${ev.task_id}|${ev.type}|${ev.id}`, ev);
      onNextFrame(this.growingKey, () => this.applyGrowing());
      return;
    }
    this.applyGrowing();
    this.apply(ev);
  }

  private applyGrowing(): void {
    const waiting = [...this.growing.values()];
    this.growing.clear();
    for (const ev of waiting) this.apply(ev);
  }

  private apply(ev: WorkerEvent): void {
    const chat = this.byTask.get(ev.task_id);
    if (!chat) {
      if (this.starting > 0) {
        const list = this.early.get(ev.task_id) ?? [];
        list.push(ev);
        this.early.set(ev.task_id, list);
      }
      return;
    }
    const applied = applyEvent(chat.state, ev);
    if (applied.block?.kind === 'tool' && applied.block.status === 'pending_approval')
      this.say(`Approval needed: ${applied.block.name} ${applied.block.summary}`);
    if (applied.finished && applied.block) {
      const said = announcement(applied.block);
      if (said) this.say(said);
    }
    // A reply still streaming is saved too (at most once a second): closing the app keeps what it showed.
    // A step (a command, a write, a question) is saved at once: a crash right after must not hide
    // that it ran.
    if (applied.taskEnded || applied.block?.kind === 'tool' || applied.block?.kind === 'ask') chat.saveAtOnce();
    else if (applied.block || applied.finished) chat.scheduleSave();
    if (applied.taskEnded) {
      this.byTask.delete(ev.task_id);
      this.activity++;
    }
  }

  // The live region is read when its text changes: the same words again differ by a trailing
  // no-break space, which is not read, so a second "Task stopped" is heard too.
  private say(text: string): void {
    this.announcement = text === this.announcement ? `${text}\u00a0` : text;
  }

  private listing = 0;
  // The project whose list was asked for last: set before its read answers, so a save of a chat
  // left behind (its task still running) does not read that project's list over the new one.
  private wanted: string | null = null;

  /** Reads a project's chats; a read overtaken by a newer one (another project) is dropped. */
  async refreshList(projectPath: string): Promise<void> {
    const mine = ++this.listing;
    this.wanted = projectPath;
    const list = await invoke('chats_list', { projectPath });
    if (mine !== this.listing) return;
    this.list = list;
    this.listFor = projectPath;
  }

  /** Reads the list last asked for again (another program may have saved or deleted chats). */
  rereadList(): void {
    if (this.wanted !== null) void this.refreshList(this.wanted).catch(() => {});
  }

  private unsavedChats(): LiveChat[] {
    return [...this.live.values()].filter((c) => c.saveFailure !== '' && !c.deleted);
  }

  /** Shows why a chat is not stored while one is not, and nothing once all are. */
  noteSaveFailures(): void {
    const failed = this.unsavedChats();
    this.saveError = failed.length === 0 ? '' : `The chat could not be saved: ${failed[0].saveFailure}. It is tried again every few seconds.`;
  }

  savedOne(projectPath: string): void {
    if (this.wanted === projectPath) void this.refreshList(projectPath).catch(() => {});
  }

  // One chat not started yet per project, so leaving and coming back keeps it.
  private drafts = new Map<string, LiveChat>();

  /** The project's chat not started yet. */
  draftFor(projectPath: string): LiveChat {
    let draft = this.drafts.get(projectPath);
    if (!draft || draft.state.blocks.length > 0) {
      draft = newLiveChat(newChatId(), projectPath);
      this.drafts.set(projectPath, draft);
    }
    return draft;
  }

  /** A draft whose first task started is a chat like any other. */
  adoptDraft(chat: LiveChat): void {
    if (this.drafts.get(chat.projectPath) === chat) this.drafts.delete(chat.projectPath);
    this.live.set(chat.id, chat);
  }

  // Chats read back only to be shown, oldest first: the newest few stay, so going back to one reads
  // nothing again; an older one is let go once nothing keeps it (a view showing it, or something the
  // database lacks), or a day of reading chats would keep every one of them. One let go while a view
  // still showed it would be read back as a second copy, and the two would part ways.
  private readBack: string[] = [];
  private shown = new Map<string, number>();

  /** A view shows the chat: it stays in memory until every view showing it lets it go. */
  hold(id: string): () => void {
    this.shown.set(id, (this.shown.get(id) ?? 0) + 1);
    let held = true;
    return () => {
      if (!held) return;
      held = false;
      const n = (this.shown.get(id) ?? 1) - 1;
      if (n > 0) this.shown.set(id, n);
      else {
        this.shown.delete(id);
        // Just seen, so the newest of those read back.
        if (this.readBack.includes(id)) this.keepReadBack(id);
      }
    };
  }

  private keepReadBack(id: string): void {
    this.readBack = this.readBack.filter((x) => x !== id && this.live.has(x));
    this.readBack.push(id);
    const free = this.readBack.filter((x) => !this.shown.has(x) && this.live.get(x)?.settled);
    const go = new Set(free.slice(0, Math.max(0, free.length - KEEP_READ_BACK)));
    if (go.size === 0) return;
    for (const x of go) this.live.delete(x);
    this.readBack = this.readBack.filter((x) => !go.has(x));
  }

  /** A chat by id: the live one, else the saved one read back; null when there is none. */
  async get(id: string): Promise<LiveChat | null> {
    const live = this.live.get(id);
    if (live) {
      if (this.readBack.includes(id)) this.keepReadBack(id);
      return live;
    }
    const record = await invoke('chat_get', { id });
    performance.mark('zorv:chat-read');
    if (!record) return null;
    const chat = newLiveChat(record.id, record.project_path);
    const state = parseBlocks(record.blocks);
    if (state) chat.state = state;
    else chat.unreadable = true;
    this.live.set(chat.id, chat);
    this.keepReadBack(chat.id);
    return chat;
  }

  /** Deletes a chat for good: its running tasks are stopped, since nothing would show them any more. */
  async remove(id: string, projectPath: string): Promise<void> {
    await invoke('chat_delete', { id });
    places.setDraft(id, ''); // nothing could show it again
    const chat = this.live.get(id);
    this.live.delete(id);
    if (chat) {
      chat.deleted = true;
      this.noteSaveFailures();
      const running = runningTasks(chat.state);
      for (const [task, c] of this.byTask) if (c === chat) this.byTask.delete(task);
      this.activity++;
      await Promise.all(running.map((taskId) => invoke('worker_cancel', { taskId }).catch(() => {})));
    }
    await this.refreshList(projectPath);
  }

  /**
   * Starts a task for the request. A follow-up quotes the chat's earlier exchanges first (unless the
   * chat has that turned off); nothing is added to the chat until the task has started, so a send
   * that fails leaves the chat as it was and throws the command's error.
   */
  async send(chat: LiveChat, request: string, opts: { planMode?: boolean; act?: boolean; withContext?: boolean } = {}): Promise<void> {
    const planMode = opts.planMode ?? chat.planMode;
    const autoApprove = planMode ? false : chat.autoApprove;
    const context = !opts.act && opts.withContext !== false ? buildContext(chat.state) : null;
    const prompt = composePrompt(context, request);
    chat.sendError = null;
    this.starting++;
    let taskId: string;
    try {
      // Memory keeps what the user asked now, not the quoted exchanges (remembered when they ran).
      const own = prompt === request ? {} : { request };
      taskId = await invoke('worker_start', { projectPath: chat.projectPath, prompt, autoApprove, planMode, chatId: chat.id, ...own });
    } finally {
      this.starting--;
    }
    addUserPrompt(chat.state, newChatId(), { text: request, planMode, taskId, context, act: opts.act });
    startTask(chat.state, taskId, planMode);
    this.byTask.set(taskId, chat);
    this.live.set(chat.id, chat);
    this.activity++;
    void chat.saveNow();
    const early = this.early.get(taskId) ?? [];
    this.early.delete(taskId);
    for (const ev of early) this.onEvent(ev);
    if (this.starting === 0) this.early.clear();
  }

  /** Carries out a plan: a new task without plan mode, the plan quoted; the plan's button is used up. */
  async actOnPlan(chat: LiveChat, block: Block): Promise<void> {
    if (block.kind !== 'text' || block.acted) return;
    const i = chat.state.blocks.findIndex((b) => b.key === block.key);
    const target = chat.state.blocks[i];
    if (!target || target.kind !== 'text') return;
    target.acted = true;
    chat.planMode = false;
    try {
      await this.send(chat, actOnPlanPrompt(target.content), { planMode: false, act: true });
    } catch (e) {
      target.acted = false;
      throw e;
    }
  }

  /** Stops the running tasks of all the project's chats. */
  async stopProject(projectPath: string): Promise<void> {
    await Promise.all([...this.live.values()].filter((c) => c.projectPath === projectPath).map((c) => this.cancel(c)));
  }

  async cancel(chat: LiveChat): Promise<void> {
    await Promise.all(runningTasks(chat.state).map((taskId) => invoke('worker_cancel', { taskId })));
  }

  /** Switches auto-approve for the chat's tasks; switched on, it also approves what waits now. */
  async setAutoApprove(chat: LiveChat, on: boolean): Promise<void> {
    chat.autoApprove = on;
    await Promise.all(runningTasks(chat.state).map((taskId) => invoke('worker_set_auto_approve', { taskId, on })));
    if (!on) return;
    for (const card of waitingApprovals(chat.state)) {
      try {
        await this.respond(chat, card, { type: 'approve' }, 'Approved automatically');
      } catch {
        // The task stopped waiting meanwhile: nothing left to approve.
      }
    }
  }

  /** Gives the chat a title of the user's own (an empty one goes back to the first request). */
  async rename(chat: LiveChat, title: string): Promise<void> {
    const t = title.trim();
    if (t === '') delete chat.state.title;
    else chat.state.title = t;
    await chat.saveNow();
  }

  /**
   * Answers a waiting card; the answer is kept on the card. Throws the "no longer waiting" text when
   * the task was not waiting any more.
   */
  async respond(chat: LiveChat, block: Block, response: UserResponse, shown: string): Promise<void> {
    if (block.kind !== 'tool' && block.kind !== 'ask') return;
    const delivered = await invoke('worker_respond', { taskId: block.taskId, response });
    if (!delivered) throw NO_LONGER_WAITING;
    const i = chat.state.blocks.findIndex((b) => b.key === block.key);
    const target = chat.state.blocks[i];
    if (target && (target.kind === 'tool' || target.kind === 'ask')) target.answer = shown;
    chat.scheduleSave();
  }

  runningChats(): LiveChat[] {
    void this.activity;
    return [...this.live.values()].filter((c) => runningTasks(c.state).length > 0);
  }

  /** What the chat list marks for a chat: a running task, or one waiting for the user. */
  mark(id: string): 'waiting' | 'running' | null {
    void this.activity;
    const c = this.live.get(id);
    if (!c || !c.running) return null;
    return c.waiting ? 'waiting' : 'running';
  }
}

export const chats = new Chats();
