<?php
declare(strict_types=1);

namespace Kurivo\Tests;

require_once dirname(__DIR__) . '/support/TestServer.php';

/**
 * nginx or Apache in front of PHP-FPM, from Debian's packages, running the
 * class server with the site and pool files shipped in server/conf/. Each
 * instance has its own temporary configuration root, pid files, socket and
 * loopback port; both servers run in the foreground as children of this
 * process and stop with stop().
 *
 * The shipped files are used as they are, except for the lines that name
 * the machine: the listening address, the server folder, the socket, and the
 * user (as root the workers run as root, so that they reach the test's
 * temporary files; the web servers' own workers drop to nobody or www-data
 * and still reach the socket).
 */
final class FpmSite
{
    public const FPM = '/usr/sbin/php-fpm8.2';
    public const NGINX = '/usr/sbin/nginx';
    public const APACHE = '/usr/sbin/apache2';

    public readonly int $port;
    public readonly string $root;
    /** @var list<resource> */
    private array $procs = [];

    /**
     * @param 'nginx'|'apache' $kind
     * @param int $workers PHP-FPM workers (pm.max_children)
     * @param ?string $docroot another web root instead of server/public (the benchmark's,
     *        which links public/'s entries beside a static file)
     * @param ?string $proxy the address of a load balancer in front (nginx only): the PHP
     *        page sees the phone's address that it forwards, as the README's school board sets it up
     */
    public function __construct(public readonly string $kind, string $settingsFile, int $port = 0, int $workers = 4,
                                ?string $docroot = null, ?string $proxy = null)
    {
        $server = dirname(__DIR__, 3) . '/server';
        $this->root = sys_get_temp_dir() . '/kurivo-' . $kind . '-' . bin2hex(random_bytes(5));
        mkdir($this->root, 0755);
        chmod($this->root, 0755);
        if ($docroot === null) {
            // The web server's user must read the pages: a checkout in a 0700
            // home cannot be served in place, so a readable copy is.
            $copy = $this->root . '/server';
            mkdir($copy, 0755);
            exec('umask 022 && cp -r --no-preserve=mode,ownership ' . implode(' ', array_map('escapeshellarg',
                array_map(static fn (string $f): string => "$server/$f", ['public', 'lib', 'config', 'router.php'])))
                . ' ' . escapeshellarg($copy) . ' 2>&1', $out, $rc);
            if ($rc !== 0) {
                throw new \RuntimeException('cannot copy the server: ' . implode("\n", $out));
            }
            $docroot = $copy . '/public';
        }
        $this->port = $port > 0 ? $port : TestServer::freePort();
        $socket = $this->root . '/fpm.sock';
        $root = posix_geteuid() === 0;

        $pool = self::edit(file_get_contents($server . '/conf/php-fpm-kurivo.conf'), [
            'listen' => $socket,
            'listen.owner' => null, 'listen.group' => null, 'listen.mode' => '0666',
            'user' => null, 'group' => null,
            'pm.max_children' => (string) $workers,
        ]) . "\nenv[KURIVO_SETTINGS] = $settingsFile\n"
           . "php_admin_value[error_log] = {$this->root}/php-error.log\n";
        file_put_contents($this->root . '/pool.conf', $pool);
        file_put_contents($this->root . '/php-fpm.conf',
            "[global]\npid = {$this->root}/php-fpm.pid\nerror_log = {$this->root}/php-fpm.log\n"
            . "daemonize = no\ninclude = {$this->root}/pool.conf\n");
        $this->spawn([self::FPM, '--nodaemonize', '--fpm-config', $this->root . '/php-fpm.conf',
            ...($root ? ['--allow-to-run-as-root'] : [])], 'php-fpm');
        $this->waitFor(fn (): bool => file_exists($socket), 'php-fpm');

        if ($kind === 'nginx') {
            $site = self::replace(file_get_contents($server . '/conf/nginx-kurivo.conf'), [
                '~^\s*listen 80;$~m' => "    listen 127.0.0.1:{$this->port};",
                '~^\s*listen \[::\]:80;\n~m' => '',
                '~/srv/kurivo/public~' => $docroot,
                '~unix:/run/php/kurivo-fpm\.sock~' => 'unix:' . $socket,
            ]);
            file_put_contents($this->root . '/site.conf', $site);
            // Debian's own snippets, found relative to the configuration root as in /etc/nginx.
            foreach (['snippets', 'fastcgi.conf', 'fastcgi_params', 'mime.types'] as $f) {
                symlink('/etc/nginx/' . $f, $this->root . '/' . $f);
            }
            file_put_contents($this->root . '/nginx.conf',
                "daemon off;\nworker_processes 2;\npid {$this->root}/nginx.pid;\nerror_log {$this->root}/error.log;\n"
                . "events { worker_connections 512; }\n"
                . "http {\n include mime.types;\n default_type application/octet-stream;\n access_log off;\n"
                . " client_body_temp_path {$this->root}/body;\n fastcgi_temp_path {$this->root}/fastcgi;\n"
                . " proxy_temp_path {$this->root}/proxy;\n uwsgi_temp_path {$this->root}/uwsgi;\n"
                . " scgi_temp_path {$this->root}/scgi;\n"
                . ($proxy === null ? '' : " set_real_ip_from $proxy;\n real_ip_header X-Forwarded-For;\n")
                . " include site.conf;\n}\n");
            $this->spawn([self::NGINX, '-p', $this->root, '-c', $this->root . '/nginx.conf',
                '-e', $this->root . '/error.log'], 'nginx');
        } else {
            $site = self::replace(file_get_contents($server . '/conf/apache-kurivo.conf'), [
                '~<VirtualHost \*:80>~' => "<VirtualHost 127.0.0.1:{$this->port}>",
                '~/srv/kurivo/public~' => $docroot,
                '~unix:/run/php/kurivo-fpm\.sock~' => 'unix:' . $socket,
            ]);
            file_put_contents($this->root . '/site.conf', $site);
            $mods = '';
            foreach (['mpm_event', 'authz_core', 'dir', 'mime', 'proxy', 'proxy_fcgi'] as $m) {
                $mods .= "LoadModule {$m}_module /usr/lib/apache2/modules/mod_{$m}.so\n";
            }
            file_put_contents($this->root . '/apache2.conf',
                "ServerRoot {$this->root}\nServerName 127.0.0.1\nListen 127.0.0.1:{$this->port}\n"
                . "PidFile {$this->root}/apache2.pid\nDefaultRuntimeDir {$this->root}\nMutex file:{$this->root} default\n"
                . "ErrorLog {$this->root}/error.log\nLogLevel warn\n$mods"
                . ($root ? "User www-data\nGroup www-data\n" : '')
                . "TypesConfig /etc/mime.types\n"
                // As Debian's apache2.conf: nothing outside the sites' folders, no .ht files.
                . "<Directory />\n Options FollowSymLinks\n AllowOverride None\n Require all denied\n</Directory>\n"
                . "<FilesMatch \"^\\.ht\">\n Require all denied\n</FilesMatch>\n"
                . "Include {$this->root}/site.conf\n");
            $this->spawn([self::APACHE, '-f', $this->root . '/apache2.conf', '-DFOREGROUND'], 'apache2');
        }
        $this->waitFor(function (): bool {
            $s = @stream_socket_client('tcp://127.0.0.1:' . $this->port, $errno, $errstr, 0.2);
            if ($s === false) {
                return false;
            }
            fclose($s);
            return true;
        }, $kind);
    }

    /**
     * Sets "key = value" lines of an ini-style file; null drops the line. Every
     * key must be there, so that a change of the shipped file shows here.
     *
     * @param array<string, ?string> $values
     */
    private static function edit(string $ini, array $values): string
    {
        foreach ($values as $key => $value) {
            $n = 0;
            $ini = (string) preg_replace_callback('~^' . preg_quote($key, '~') . '\s*=.*$~m',
                static fn (): string => $value === null ? '' : "$key = $value", $ini, -1, $n);
            if ($n !== 1) {
                throw new \RuntimeException("php-fpm-kurivo.conf: expected one '$key' line, found $n");
            }
        }
        return $ini;
    }

    /** @param array<string, string> $patterns regex => replacement, each must match */
    private static function replace(string $text, array $patterns): string
    {
        foreach ($patterns as $re => $to) {
            $text = (string) preg_replace($re, $to, $text, -1, $n);
            if ($n === 0) {
                throw new \RuntimeException("shipped site file: nothing matches $re");
            }
        }
        return $text;
    }

    /** @param list<string> $cmd */
    private function spawn(array $cmd, string $name): void
    {
        $log = $this->root . '/' . $name . '.out';
        $proc = proc_open($cmd, [0 => ['file', '/dev/null', 'r'], 1 => ['file', $log, 'a'], 2 => ['file', $log, 'a']],
            $pipes, $this->root);
        if ($proc === false) {
            $this->stop();
            throw new \RuntimeException("cannot start $name");
        }
        $this->procs[] = $proc;
    }

    private function waitFor(callable $ready, string $name): void
    {
        for ($i = 0; $i < 200; $i++) {
            if ($ready()) {
                return;
            }
            foreach ($this->procs as $p) {
                if (!proc_get_status($p)['running']) {
                    break 2;
                }
            }
            usleep(25000);
        }
        $logs = $this->logs();
        $this->stop();
        throw new \RuntimeException("$name did not start:\n$logs");
    }

    /** What the servers wrote, for a failure message. */
    public function logs(): string
    {
        $out = '';
        foreach (glob($this->root . '/*.{log,out}', GLOB_BRACE) ?: [] as $f) {
            $out .= '--- ' . basename($f) . "\n" . file_get_contents($f);
        }
        return $out;
    }

    public function stop(): void
    {
        // The web server first, then PHP-FPM; SIGTERM is a fast stop for all three
        // (Apache: a hard stop in the foreground; nginx and PHP-FPM: quick shutdown).
        foreach (array_reverse($this->procs) as $p) {
            proc_terminate($p, 15);
            for ($i = 0; $i < 200 && proc_get_status($p)['running']; $i++) {
                usleep(10000);
            }
            if (proc_get_status($p)['running']) {
                proc_terminate($p, 9);
            }
            proc_close($p);
        }
        $this->procs = [];
        if (is_dir($this->root)) {
            self::removeTree($this->root);
        }
    }

    private static function removeTree(string $dir): void
    {
        foreach (scandir($dir) ?: [] as $f) {
            if ($f === '.' || $f === '..') {
                continue;
            }
            $p = "$dir/$f";
            is_dir($p) && !is_link($p) ? self::removeTree($p) : @unlink($p);
        }
        @rmdir($dir);
    }
}
