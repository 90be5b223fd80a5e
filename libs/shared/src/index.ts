export { cn } from "./utils/cn";
