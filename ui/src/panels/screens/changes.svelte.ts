// The agent's tasks that changed files, counted: a screen graph drawn before one may lack the screens
// it wrote. Events name no project, so every graph drawn before is built again when next shown.
import { listen, type WorkerEvent } from '../../lib/native';

// The tools after which the project's files may differ: writes, and commands (a generator, a move).
const CHANGES_FILES = new Set(['write_to_file', 'replace_in_file', 'execute_command']);

class AgentChanges {
  /** Tasks ended since the program started that changed files. */
  count = $state(0);
  private pending = false;

  // Counted once a task ends, so a task writing many files rebuilds a shown graph once.
  see(e: WorkerEvent): void {
    if (e.type === 'tool' && e.status === 'done' && CHANGES_FILES.has(e.name)) this.pending = true;
    else if (e.type === 'done' && this.pending) {
      this.pending = false;
      this.count++;
    }
  }
}

export const agentChanges = new AgentChanges();

listen('worker-event', (e) => agentChanges.see(e));
