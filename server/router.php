<?php
// Router for PHP's built-in server (php -S ... -t public router.php): serves
// only files under public/, and never hidden files such as .htaccess. The
// server's code, settings and data lie outside public/ and are never served.
declare(strict_types=1);

$root = realpath(__DIR__ . '/public');
$path = rawurldecode((string) parse_url((string) $_SERVER['REQUEST_URI'], PHP_URL_PATH));

$refuse = static function (): bool {
    http_response_code(404);
    header('Content-Type: text/plain; charset=UTF-8');
    echo "Not Found\n";
    return true;
};

if ($path === '' || str_contains($path, "\0") || preg_match('~(^|/)\.~', $path)) {
    return $refuse();
}
$file = realpath($root . $path);
if ($file !== false && is_dir($file)) {
    $file = realpath($file . '/index.php');
}
// A link in public/ to a script library of the system (the Debian package
// links Debian's Chart.js and QR code library there) is served too; nothing
// else outside public/. The link's own target is what must lie in
// /usr/share/javascript: Debian's files there are often links themselves (the
// QR code library's into /usr/share/nodejs). No path reaches it by "..":
// segments starting with a dot are refused above.
$library = false;
if ($file !== false && is_link($root . $path)) {
    $target = (string) readlink($root . $path);
    $target = str_starts_with($target, '/') ? $target : dirname($root . $path) . '/' . $target;
    $library = str_starts_with(realpath(dirname($target)) . '/', '/usr/share/javascript/');
}
if ($file === false || !is_file($file) || (!$library && !str_starts_with($file, $root . DIRECTORY_SEPARATOR))) {
    return $refuse();
}
return false;
