// Notion's error body: {object: "error", status, code, message}.

export class NotionError extends Error {
  constructor(status, code, message) {
    super(message);
    this.status = status;
    this.code = code;
  }

  get body() {
    return { object: "error", status: this.status, code: this.code, message: this.message };
  }
}

export const notionErrors = {
  unauthorized: () => new NotionError(401, "unauthorized", "API token is invalid."),
  missingVersion: () =>
    new NotionError(400, "missing_version",
      "Notion-Version header failed validation: Notion-Version header should be defined, instead was `undefined`."),
  unsupportedVersion: (given, expected) =>
    new NotionError(400, "validation_error",
      `Notion-Version header failed validation: Notion-Version header should be \`"${expected}"\`, instead was \`"${given}"\`.`),
  invalidJson: () => new NotionError(400, "invalid_json", "Error parsing JSON body."),
  invalidRequestUrl: () => new NotionError(400, "invalid_request_url", "Invalid request URL."),
  validation: (message) => new NotionError(400, "validation_error", message),
  bodyValidation: (path, rule, given) =>
    new NotionError(400, "validation_error", `body failed validation: ${path} should be ${rule}, instead was \`${given}\`.`),
  databaseNotFound: (id) =>
    new NotionError(404, "object_not_found",
      `Could not find database with ID: ${id}. Make sure the relevant pages and databases are shared with your integration.`),
  blockNotFound: (id) =>
    new NotionError(404, "object_not_found",
      `Could not find block with ID: ${id}. Make sure the relevant pages and databases are shared with your integration.`),
  tooLarge: (size, limit) =>
    new NotionError(413, "validation_error", `Request body too large: ${size} bytes, the limit is ${limit} bytes.`),
  archived: () =>
    new NotionError(400, "validation_error", "Can't edit block that is archived. You must unarchive the block before editing."),
};
