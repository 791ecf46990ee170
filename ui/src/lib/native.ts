// The page's one door to the native side: every command by name with its argument keys and reply
// type, the event streams, the dialogs, and the one way to turn a rejection into text.

// ---- Records the commands answer ---------------------------------------------------------------

export interface Project {
  id: string;
  name: string;
  path: string;
  frameworks: string[];
  created_at: string;
  last_opened: string | null;
  missing?: true; // the folder is gone
}

export interface ChatSummary {
  id: string;
  title: string;
  updated_at: string;
}

export interface ChatRecord {
  id: string;
  project_path: string;
  title: string;
  blocks: string; // the UI's own JSON text, stored as given
  created_at: string;
  updated_at: string;
}

export interface ModelCaps {
  supports_thinking: boolean;
  style: 'anthropic' | 'openai' | 'deepseek' | 'none';
  levels: string[];
  default_level: string;
}

export interface DoctorCheck {
  id: string;
  label: string;
  status: 'ok' | 'warn' | 'fail';
  detail: string;
  version?: string;
  path?: string;
}

export type UserResponse =
  | { type: 'approve' }
  | { type: 'reject'; message: string }
  | { type: 'answer'; text: string };

export type ToolStatus = 'running' | 'pending_approval' | 'rejected' | 'done' | 'error';

export type WorkerEvent = { task_id: string } & (
  | { type: 'text'; id: number; content: string; partial: boolean }
  | { type: 'reasoning'; id: number; content: string }
  | {
      type: 'tool';
      id: number;
      name: string;
      summary: string;
      detail?: string;
      status: ToolStatus;
      output?: string;
    }
  | { type: 'ask'; id: number; question: string; options: string[] }
  | { type: 'completion'; id: number; result: string }
  | { type: 'error'; message: string }
  | { type: 'done' }
);

export interface AgentEvent {
  task_id: string;
  kind: 'assistant' | 'tool_call' | 'tool_result' | 'error' | 'done';
  content: string;
  tool?: string;
}

export interface AdbDevice {
  serial: string;
  state: string; // "device" when online; "offline", "unauthorized", "unknown", …
  model?: string;
}

export interface AvdInfo {
  name: string;
  running: boolean;
}

export interface SystemImage {
  package: string;
  api_level: number;
  tag: string;
  abi: string;
  installed: boolean;
  display: string;
}

/** A device's screen: `w` and `h` are the device's own size, also when `b64` holds a smaller picture. */
export interface Screenshot {
  b64: string;
  w: number;
  h: number;
  mime: string;
}

export interface IosSimulator {
  udid: string;
  name: string;
  runtime: string;
  state: string;
}

export interface IosRuntime {
  identifier: string;
  name: string;
  version: string;
  available: boolean;
}

export interface IosDeviceType {
  identifier: string;
  name: string;
}

export interface SetupProgress {
  phase: 'log' | 'done';
  line: string;
  ok: boolean | null;
}

export interface FlutterRunLog {
  project_path: string;
  line: string;
  /** 'skipped': `skipped` older lines were dropped before they reached the page (it keeps the newest only). */
  phase: 'log' | 'stopped' | 'skipped';
  skipped?: number;
}

export type TestPhase = 'idle' | 'impact_analysis' | 'strategy' | 'generate' | 'execute' | 'coverage' | 'repair' | 'complete' | 'error';
export type TestStatus = 'started' | 'progress' | 'completed' | 'error';

export interface TestAgentEvent {
  task_id: string;
  phase: TestPhase;
  status: TestStatus;
  message?: string;
  progress_pct: number;
  payload?: JsonValue;
}

/** The profile save_user stores, keyed exactly so. */
export interface UserProfile {
  uid: string;
  email: string | null;
  display_name: string | null;
  photo_url: string | null;
  provider: string;
}

export interface FileNode {
  name: string;
  path: string;
  dir: boolean;
  children: FileNode[];
}

export interface GitFileChange {
  /** Exactly as git printed it: quoted names keep their quotes, a rename keeps its arrow. */
  path: string;
  status: 'untracked' | 'added' | 'copied' | 'deleted' | 'modified' | 'renamed' | 'conflicted';
  staged: boolean;
}

export interface GitCommitInfo {
  hash: string;
  short: string;
  message: string;
  author: string;
  date: string;
}

export interface GitStatus {
  is_repo: boolean;
  branch: string;
  remote_url: string | null;
  ahead: number;
  behind: number;
  files: GitFileChange[];
  branches: string[];
  recent: GitCommitInfo[];
  clean: boolean;
}

export interface SecretFinding {
  name: string;
  value: string;
  /** UTF-8 byte offsets into the scanned text. */
  start: number;
  end: number;
  label: string;
  confidence: 'high' | 'medium';
}

export interface VaultEntry {
  id: string;
  name: string;
  label: string;
  project_path: string | null;
  created_at: string;
  updated_at: string;
}

export interface MemoryHit {
  id: string;
  kind: string;
  text: string;
  created_at: string;
  score?: number | null;
}

export interface DocsStatus {
  packages: number;
  chunks: number;
  indexed: number;
}

export interface DocsIndexProgress {
  phase: 'resolve' | 'fetch' | 'cached' | 'done';
  package: string;
  current: number;
  total: number;
}

export interface HttpReply {
  status: number;
  ok: boolean;
  time_ms: number;
  size: number;
  content_type: string;
  body: string;
}

export interface ProjectBrain {
  total_files: number;
  code_files: number;
  lines_of_code: number;
  languages: Record<string, number>;
  dependencies: string[];
  screens: { path: string; kind: string }[];
  services: { path: string; kind: string }[];
  permissions: string[];
  deep_link_schemes: string[];
  firebase_configured: boolean;
  package_ids: string[];
}

export interface MapNode {
  id: string;
  name: string;
  lang: string;
  layer: string;
  loc: number;
  symbols: { name: string; kind: string }[];
  imports: string[];
}

/** What the whole map and the map by folder both begin with. */
export interface MapSummary {
  generated_at: string;
  root_name: string;
  total_files: number;
  total_loc: number;
  languages: Record<string, number>;
  layers: Record<string, number>;
}

export interface ProjectMap extends MapSummary {
  nodes: MapNode[];
  edges: { from: string; to: string }[];
}

/** The map by folder (`view: 'folders'`): what the drawing needs, without the files. */
export interface MapFolders extends MapSummary {
  file_count: number;
  /** In the order their first file appears; layer is the one holding most of the folder's lines. */
  folders: { path: string; name: string; loc: number; layer: string; files: number }[];
  /**
   * One arrow per ordered pair of folders, grouped by source: "from:to to …;from:…", each target after a
   * group's first as its gap from the one before, with ",weight" after it unless the weight is 1.
   */
  arrows: string;
}

export interface WidgetNode {
  widget: string;
  label: string | null;
  icon: string | null;
  props: [string, string][];
  children: WidgetNode[];
}

export interface ScreenPreview {
  has_appbar: boolean;
  appbar_title: string | null;
  has_fab: boolean;
  has_bottom_nav: boolean;
  has_drawer: boolean;
  body_type: string | null;
  elements: { kind: string; label: string | null }[];
  bg_color: string | null;
  // Left out of a graph read with widgetTrees: false; screen_widget_tree reads one screen's.
  widget_tree?: WidgetNode[];
}

export interface ScreenNode {
  id: string;
  name: string;
  file: string;
  node_type: 'screen' | 'dialog' | 'bottom_sheet';
  navigates_to: string[];
  preview?: ScreenPreview;
}

export interface ScreenGraph {
  generated_at: string;
  root_name: string;
  total_screens: number;
  total_dialogs: number;
  total_sheets: number;
  nodes: ScreenNode[];
  edges: { from: string; to: string }[];
}

export type BlueprintEvent =
  | { type: 'stage'; label: string }
  | { type: 'delta'; content: string }
  | { type: 'done'; content: string }
  | { type: 'error'; message: string };

/** A JSON value whose shape the view that reads it knows (panels of later screens). */
export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

type Path = { projectPath: string };

// ---- The command table: name → arguments (camelCase keys) and reply ----------------------------

export interface Commands {
  // settings
  get_settings: { args: Record<string, never>; reply: Record<string, string> };
  set_setting: { args: { key: string; value: string }; reply: null };
  // saved chats
  chats_list: { args: Path; reply: ChatSummary[] };
  chat_get: { args: { id: string }; reply: ChatRecord | null };
  chat_save: { args: { id: string; projectPath: string; title: string; blocks: string }; reply: null };
  chat_delete: { args: { id: string }; reply: null };
  // projects
  import_project: { args: { path: string }; reply: Project };
  list_projects: { args: Record<string, never>; reply: Project[] };
  remove_project: { args: { id: string }; reply: null };
  open_project: { args: { id: string }; reply: null };
  projects_base_dir: { args: Record<string, never>; reply: string };
  open_url: { args: { url: string }; reply: null };
  // model catalogue
  list_models: { args: { baseUrl: string; apiKey: string }; reply: string[] };
  model_caps: { args: { model: string; baseUrl: string }; reply: ModelCaps };
  // agent worker
  worker_start: {
    args: Path & {
      prompt: string;
      autoApprove?: boolean;
      chatId?: string;
      modelOverride?: string;
      planMode?: boolean;
      /** What the user wrote, when the prompt quotes earlier exchanges before it: what memory keeps. */
      request?: string;
    };
    reply: string;
  };
  worker_respond: { args: { taskId: string; response: UserResponse }; reply: boolean };
  worker_cancel: { args: { taskId: string }; reply: null };
  worker_set_auto_approve: { args: { taskId: string; on: boolean }; reply: null };
  // function-calling agent (offered, started by no view)
  start_agent_task: { args: Path & { prompt: string }; reply: string };
  cancel_agent_task: { args: { taskId: string }; reply: null };
  // project memory
  memory_list: { args: Path & { limit?: number }; reply: MemoryHit[] };
  memory_count: { args: Path; reply: number };
  memory_search: { args: Path & { query: string }; reply: MemoryHit[] };
  memory_add: { args: Path & { kind: string; text: string }; reply: null };
  memory_delete: { args: { id: string }; reply: null };
  memory_clear: { args: Path; reply: null };
  // toolchain
  run_doctor: { args: Record<string, never>; reply: DoctorCheck[] };
  // documentation
  docs_index: { args: Path; reply: DocsStatus };
  docs_status: { args: Path; reply: DocsStatus };
  // blueprint
  blueprint_get: { args: Path; reply: string | null };
  blueprint_save: { args: Path & { content: string }; reply: null };
  blueprint_generate: {
    args: {
      request: { project_path: string; mode: string; summary?: string; answers?: Record<string, string> };
    };
    reply: null;
  };
  scaffold_project: { args: { parentDir?: string; name: string }; reply: string };
  // connected backend
  backend_save: { args: Path & { data: string }; reply: null };
  backend_load: { args: Path; reply: string | null };
  http_request: {
    args: { method: string; url: string; headers: [string, string][]; body?: string };
    reply: HttpReply;
  };
  backend_summarize: { args: { spec: string }; reply: string };
  // project analysis
  analyze_project: { args: Path; reply: ProjectBrain };
  // The whole map, or with view 'folders' the map by folder (MapFolders).
  project_map_get: { args: Path & { view?: 'folders' }; reply: ProjectMap | MapFolders | null };
  project_map_build: { args: Path & { view?: 'folders' }; reply: ProjectMap | MapFolders };
  screen_graph_get: { args: Path & { widgetTrees?: boolean }; reply: ScreenGraph | null };
  screen_graph_build: { args: Path & { widgetTrees?: boolean }; reply: ScreenGraph };
  // The window's own: one screen's widget tree from the stored graph (null when it has no preview).
  screen_widget_tree: { args: Path & { name: string }; reply: WidgetNode[] | null };
  // files
  /** With markCut, the root says whether the tree's limits (12,000 entries, 12 folders deep) left entries out. */
  fs_tree: { args: Path & { markCut?: boolean }; reply: FileNode & { cut?: boolean } };
  fs_read: { args: Path & { path: string }; reply: string };
  fs_write: { args: Path & { path: string; content: string; expected?: string }; reply: null };
  // git
  git_status: { args: Path; reply: GitStatus };
  git_init: { args: Path; reply: null };
  git_stage: { args: Path & { path: string }; reply: null };
  git_stage_all: { args: Path; reply: null };
  git_unstage: { args: Path & { path: string }; reply: null };
  git_discard: { args: Path & { path: string }; reply: null };
  git_commit: { args: Path & { message: string; stageAll?: boolean }; reply: string };
  git_push: { args: Path; reply: string };
  git_pull: { args: Path; reply: string };
  git_checkout: { args: Path & { branch: string }; reply: null };
  git_create_branch: { args: Path & { name: string }; reply: null };
  git_set_remote: { args: Path & { url: string }; reply: null };
  git_diff: { args: Path & { path: string }; reply: string };
  // secrets
  scan_secrets: { args: { text: string }; reply: SecretFinding[] };
  vault_status: { args: Record<string, never>; reply: [boolean, boolean] };
  vault_setup: { args: { passphrase: string }; reply: null };
  vault_unlock: { args: { passphrase: string }; reply: null };
  vault_lock: { args: Record<string, never>; reply: null };
  vault_list: { args: { projectPath?: string }; reply: VaultEntry[] };
  vault_upsert: { args: { name: string; value: string; label: string; projectPath?: string }; reply: null };
  vault_reveal: { args: { id: string }; reply: string };
  vault_delete: { args: { id: string }; reply: null };
  // account
  google_sign_in: { args: Record<string, never>; reply: string };
  save_user: { args: { profile: UserProfile }; reply: null };
  // Android devices and emulators
  list_adb_devices: { args: Record<string, never>; reply: AdbDevice[] };
  list_android_avds: { args: Record<string, never>; reply: AvdInfo[] };
  boot_avd: { args: { name: string }; reply: null };
  boot_avd_opts: {
    args: { name: string; headless: boolean; cold: boolean; wipe: boolean; lowMemory: boolean };
    reply: null;
  };
  stop_emulator: { args: { serial: string }; reply: null };
  list_system_images: { args: Record<string, never>; reply: SystemImage[] };
  install_system_image: { args: { package: string }; reply: null };
  create_avd: { args: { name: string; package: string; device?: string }; reply: null };
  delete_avd: { args: { name: string }; reply: null };
  input_tap: { args: { serial: string; x: number; y: number }; reply: null };
  input_swipe: { args: { serial: string; x1: number; y1: number; x2: number; y2: number; ms: number }; reply: null };
  input_key: { args: { serial: string; keycode: string }; reply: null };
  input_text: { args: { serial: string; text: string }; reply: null };
  rotate_device: { args: { serial: string; landscape: boolean }; reply: null };
  scrcpy_available: { args: Record<string, never>; reply: boolean };
  launch_scrcpy: { args: { serial: string }; reply: null };
  // iOS simulators (answer that they need macOS here)
  list_ios_simulators: { args: Record<string, never>; reply: IosSimulator[] };
  list_ios_runtimes: { args: Record<string, never>; reply: IosRuntime[] };
  list_ios_device_types: { args: Record<string, never>; reply: IosDeviceType[] };
  create_ios_sim: { args: { name: string; deviceType: string; runtime: string }; reply: string };
  boot_ios_sim: { args: { udid: string }; reply: null };
  shutdown_ios_sim: { args: { udid: string }; reply: null };
  open_simulator_app: { args: Record<string, never>; reply: null };
  screenshot_ios: { args: { udid: string }; reply: Screenshot };
  screenshot_android: { args: { serial: string }; reply: Screenshot };
  // Flutter runs
  flutter_run_start: { args: Path & { device: string }; reply: { url: string | null } };
  flutter_run_stop: { args: Path; reply: null };
  flutter_run_reload: { args: Path; reply: null };
  // test agent
  test_agent_start: { args: Path & { changedFiles?: string[] | null; mode?: string }; reply: string };
  test_agent_cancel: { args: { taskId: string }; reply: null };
}

export type CommandName = keyof Commands;
export type ArgsOf<K extends CommandName> = Commands[K]['args'];
export type ReplyOf<K extends CommandName> = Commands[K]['reply'];

// ---- Events ------------------------------------------------------------------------------------

export interface Events {
  'worker-event': WorkerEvent;
  'agent-event': AgentEvent;
  'zorv://telemetry': string;
  'blueprint-event': BlueprintEvent;
  docs_index_progress: DocsIndexProgress;
  flutter_run_log: FlutterRunLog;
  device_setup_progress: SetupProgress;
  'test-agent-event': TestAgentEvent;
}

// ---- The bridge the window puts into the page --------------------------------------------------

interface Bridge {
  invoke(cmd: string, args?: unknown, options?: { raw?: boolean }): Promise<unknown>;
  listen(event: string, handler: (e: { event: string; payload: unknown }) => void): () => void;
  dialog?: {
    message(message: string, options?: object): Promise<unknown>;
    confirm(message: string, options?: object): Promise<boolean>;
    open(options?: object): Promise<string | string[] | null>;
    save(options?: object): Promise<string | null>;
  };
  shell?: { open(address: string): Promise<unknown> };
}

declare global {
  interface Window {
    __ZORV__?: Bridge;
  }
}

const NO_BRIDGE = 'The native side is not available in this page';

function bridge(): Bridge | undefined {
  return typeof window === 'undefined' ? undefined : window.__ZORV__;
}

export function invoke<K extends CommandName>(cmd: K, ...rest: {} extends ArgsOf<K> ? [args?: ArgsOf<K>] : [args: ArgsOf<K>]): Promise<ReplyOf<K>> {
  const b = bridge();
  if (!b) return Promise.reject(NO_BRIDGE);
  return b.invoke(cmd, rest[0] ?? {}) as Promise<ReplyOf<K>>;
}

/**
 * A reply left unparsed, for a worker to read: its JSON text, or for a large one the one-time address
 * of our scheme to fetch it from (once, from this page or its workers).
 */
export type RawReply = { text: string } | { address: string };

/** As invoke, but the reply stays unparsed (a failure is parsed and rejected as invoke's). */
export function invokeRaw<K extends CommandName>(cmd: K, args: ArgsOf<K>): Promise<RawReply> {
  const b = bridge();
  if (!b) return Promise.reject(NO_BRIDGE);
  return b.invoke(cmd, args, { raw: true }) as Promise<RawReply>;
}

export function listen<E extends keyof Events>(event: E, handler: (payload: Events[E]) => void): () => void {
  const b = bridge();
  if (!b) return () => {};
  return b.listen(event, (e) => handler(e.payload as Events[E]));
}

/** The native folder chooser; null when the user cancels. */
export async function chooseFolder(title: string, defaultPath?: string): Promise<string | null> {
  const dialog = bridge()?.dialog;
  if (!dialog) throw NO_BRIDGE;
  const picked = await dialog.open({ directory: true, title, ...(defaultPath ? { defaultPath } : {}) });
  return typeof picked === 'string' ? picked : null;
}

/**
 * The text a failed command shows: a string rejection as it is, an object's `message`, anything else
 * the generic notice.
 */
export function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason !== null && typeof reason === 'object' && 'message' in reason) {
    const m = (reason as { message: unknown }).message;
    if (typeof m === 'string') return m;
  }
  return 'Unexpected error';
}

/** Whether a command failed for an outside tool that is not installed ("adb not found"): the Doctor says where it was looked for. */
export const toolMissing = (error: string) => / not found$/.test(error);
