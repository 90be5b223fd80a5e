// Another program's window on the session's screen, to take the focus away from the program under
// test.
import { run } from './processes.js';
import { activeWindow } from './x11.js';
import { waitFor } from './wait.js';

const xdotool = (session, args) => run('xdotool', args, { env: session.env });

// Opens an xmessage window; `focus()` activates it and resolves once the window manager calls it
// the active window; `click()` clicks into it with the pointer.
export async function startOtherProgram(session, name = 'other-program') {
  const process = session.spawn('xmessage', ['-name', name, '-geometry', '+40+40', 'another program']);
  const id = await waitFor(async () => {
    if (!process.running) throw new Error(`xmessage ended: ${process.stderr.trim()}`);
    const [found] = (await xdotool(session, ['search', '--onlyvisible', '--classname', `^${name}$`])).trim().split('\n');
    return found && Number(found);
  }, { what: 'the other program\'s window' });
  const focus = async () => {
    await xdotool(session, ['windowactivate', '--sync', String(id)]);
    await waitFor(async () => (await activeWindow(session)) === id, { what: 'the other program to be active' });
  };
  const click = () => xdotool(session, ['mousemove', '--sync', '--window', String(id), '10', '10', 'click', '1']);
  return { process, id, focus, click };
}
