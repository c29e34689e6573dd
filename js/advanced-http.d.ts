/*
 * advanced-http.d.ts: the types of advanced-http.js (tevara.plugins.http).
 */
/// <reference path="tevara.d.ts" />

declare namespace Tevara.Http {
    type Method = 'get' | 'post' | 'put' | 'patch' | 'delete' | 'head' | 'options' | 'upload';
    /** Methods are read in any case. */
    type AnyCase<Name extends string> = Name | Uppercase<Name>;

    /** What `data` is for each serializer. */
    interface DataOfSerializer {
        urlencoded: Record<string, unknown>;
        json: unknown;
        utf8: { text: string };
        raw: ArrayBuffer | ArrayBufferView;
        /** Entries of strings and Blobs. */
        multipart: FormData;
    }
    type Serializer = keyof DataOfSerializer;

    /** What a response's `data` is for each responseType. */
    interface DataOfResponseType {
        text: string;
        /** Parsed; null for an empty body. */
        json: unknown;
        arraybuffer: ArrayBuffer;
        blob: Blob;
    }
    type ResponseType = keyof DataOfResponseType;

    interface CommonOptions {
        headers?: Record<string, string>;
        /** Seconds; 60 when not given. */
        timeout?: number;
        followRedirect?: boolean;
        /** The request's id for abort(); one is made when none is given. */
        id?: string | number;
    }

    interface Options<R extends ResponseType = 'text'> extends CommonOptions {
        responseType?: R;
    }

    interface DataOptions<R extends ResponseType = 'text', S extends Serializer = 'urlencoded'>
        extends Options<R> {
        serializer?: S;
    }

    /** sendRequest's options for any method but download. */
    interface RequestOptions<R extends ResponseType = 'text', S extends Serializer = 'urlencoded'>
        extends DataOptions<R, S> {
        method?: AnyCase<Method>;
        /** For post, put and patch; {} when not given. */
        data?: DataOfSerializer[S];
        /** For upload: the file: URLs of the files and their form field names. */
        filePath?: string | string[];
        name?: string | string[];
    }

    interface DownloadRequestOptions extends CommonOptions {
        method: AnyCase<'download'>;
        /** Where to write the body. */
        filePath: string;
    }

    interface HeadResponse {
        status: number;
        url: string;
        /** Lower-case names; repeated fields joined with ", ". */
        headers: Record<string, string>;
    }

    interface Response<Data = string> extends HeadResponse {
        data: Data;
    }

    interface DownloadResponse extends HeadResponse {
        /** The written file's entry, null when the File plugin is missing. */
        file: FileEntry | null;
    }

    /** The nativeMessage of a failed request's error; its code is `status`. */
    interface FailureAnswer {
        /** The HTTP status, or -1 other, -2 TLS, -3 host not found, -4 timed out,
         *  -5 unsupported URL, -8 aborted, 500 a local failure. */
        status: number;
        error: string;
        url?: string;
        headers?: Record<string, string>;
    }

    interface AbortResult {
        /** false when no request of that id was running. */
        aborted: boolean;
    }

    /** The promise of a request, with its id. */
    type Request<Answer> = Promise<Answer> & {
        readonly id: string;
        abort(): Promise<AbortResult>;
    };

    type Answer<R extends ResponseType> = Request<Response<DataOfResponseType[R]>>;

    interface ClientAuthOptions {
        /** A PKCS #12 container with the key and its certificate. */
        rawPkcs?: ArrayBuffer | ArrayBufferView;
        pkcsPassword?: string;
    }

    interface Module {
        sendRequest(url: string, options: DownloadRequestOptions): Request<DownloadResponse>;
        sendRequest(
            url: string,
            options: RequestOptions<ResponseType, Serializer> & { method: AnyCase<'head'> }
        ): Request<HeadResponse>;
        sendRequest<R extends ResponseType = 'text', S extends Serializer = 'urlencoded'>(
            url: string,
            options?: RequestOptions<R, S>
        ): Answer<R>;
        get<R extends ResponseType = 'text'>(url: string, options?: Options<R>): Answer<R>;
        delete<R extends ResponseType = 'text'>(url: string, options?: Options<R>): Answer<R>;
        head(url: string, options?: CommonOptions): Request<HeadResponse>;
        options<R extends ResponseType = 'text'>(url: string, options?: Options<R>): Answer<R>;
        post<R extends ResponseType = 'text', S extends Serializer = 'urlencoded'>(
            url: string,
            data: DataOfSerializer[S],
            options?: DataOptions<R, S>
        ): Answer<R>;
        put<R extends ResponseType = 'text', S extends Serializer = 'urlencoded'>(
            url: string,
            data: DataOfSerializer[S],
            options?: DataOptions<R, S>
        ): Answer<R>;
        patch<R extends ResponseType = 'text', S extends Serializer = 'urlencoded'>(
            url: string,
            data: DataOfSerializer[S],
            options?: DataOptions<R, S>
        ): Answer<R>;
        /** filePaths: file: URLs; names: their form field names. */
        uploadFile<R extends ResponseType = 'text'>(
            url: string,
            filePaths: string | string[],
            names: string | string[],
            options?: Options<R>
        ): Answer<R>;
        downloadFile(
            url: string,
            filePath: string,
            options?: CommonOptions
        ): Request<DownloadResponse>;
        /** Resolves with null once set. */
        setServerTrustMode(mode: 'default' | 'legacy' | 'nocheck' | 'pinned'): Promise<null>;
        /** Resolves with null once set; rejects when the container does not open. */
        setClientAuthMode(mode: 'none' | 'buffer', options?: ClientAuthOptions): Promise<null>;
        abort(id: string | number): Promise<AbortResult>;
    }
}

declare namespace Tevara {
    interface Modules {
        'tevara-plugin-advanced-http/http': Http.Module;
    }
    interface Plugins {
        http: Http.Module;
    }
}
