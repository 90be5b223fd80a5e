import { getRouteApi, useRouterState } from "@tanstack/react-router";
import { useMutationSignIn } from "../api/auth";
import { LogInButton } from "../components/LogInButton";
import { NotionLogo } from "../components/NotionLogo";

const loginRouteApi = getRouteApi("/login");

// White whatever the theme.
export function LogIn() {
  const { error } = loginRouteApi.useSearch();
  // Each arrival here (a callback that failed) offers the button afresh.
  const visit = useRouterState({ select: (state) => state.location.state.__TSR_key });
  const signIn = useMutationSignIn("notion");

  return (
    <div className="flex min-h-screen flex-col items-center justify-center gap-8 bg-white p-8 text-center">
      <h1 className="text-5xl font-bold text-base-content">Jotspark</h1>
      {error !== "" && (
        <div className="text-red-600" role="alert">
          <p>An error has occurred.</p>
          <p>{error}</p>
        </div>
      )}
      <LogInButton key={visit} logInFunction={() => signIn.mutateAsync()} Icon={NotionLogo}>
        Sign in with Notion
      </LogInButton>
    </div>
  );
}
