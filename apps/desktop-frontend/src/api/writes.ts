// Loading this module registers the function of every write that can wait for the network and be
// carried out again after a restart (see queryClient/pausedWrites.ts). App loads it, so that every
// window has them before the persisted cache is restored and its paused writes resume; a module
// that only a view imports would come too late.
import "./integrations";
import "./notes";
import "./userData";
import "./users";
